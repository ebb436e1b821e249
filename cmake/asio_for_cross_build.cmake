# The build machine's standalone Asio serves the Windows build too: it is plain headers. Its
# folder (/usr/include) cannot go on the cross compiler's path, where it would shadow the
# Windows C library's own headers, so a folder holding links to just Asio's entries stands in.
find_path(ROOMCARD_HOST_ASIO_DIR asio.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(ASIO_INCLUDE_DIR ${PROJECT_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${ASIO_INCLUDE_DIR})
file(CREATE_LINK ${ROOMCARD_HOST_ASIO_DIR}/asio.hpp ${ASIO_INCLUDE_DIR}/asio.hpp SYMBOLIC)
file(CREATE_LINK ${ROOMCARD_HOST_ASIO_DIR}/asio ${ASIO_INCLUDE_DIR}/asio SYMBOLIC)
