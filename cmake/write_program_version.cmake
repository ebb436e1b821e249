# Writes the program's version text, VERSION or VERSION+g<short commit> when GIT is given, into
# the three files of OUTPUT_DIR. configure_file leaves a file alone (and its time) when its text
# is the same, so a build without a new commit recompiles nothing for it.
#   cmake -DVERSION=x.y.z [-DGIT=<git>] -DSOURCE_DIR=<tree> -DOUTPUT_DIR=<dir> -P write_program_version.cmake
set(text ${VERSION})
if(GIT)
    execute_process(COMMAND ${GIT} rev-parse --short HEAD
                    WORKING_DIRECTORY ${SOURCE_DIR}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE commit ERROR_VARIABLE error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT commit MATCHES "^[0-9a-f]+$")
        # A build that cannot name its commit would pass for another one.
        message(FATAL_ERROR "git could not name the commit of ${SOURCE_DIR}: ${error}")
    endif()
    set(text "${VERSION}+g${commit}")
endif()

set(ROOMCARD_VERSION_TEXT ${text})
set(template_dir ${CMAKE_CURRENT_LIST_DIR}/program_version)
configure_file(${template_dir}/program_version_text.h.in ${OUTPUT_DIR}/program_version_text.h @ONLY)
configure_file(${template_dir}/program_version_text.nsh.in ${OUTPUT_DIR}/program_version_text.nsh @ONLY)
configure_file(${template_dir}/program_version_cpack.cmake.in ${OUTPUT_DIR}/program_version_cpack.cmake @ONLY)
