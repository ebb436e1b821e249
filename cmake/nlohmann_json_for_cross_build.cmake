# nlohmann-json is plain headers, so the build machine's copy serves the Windows build too. Like
# Asio's, its folder (/usr/include) must not go on the cross compiler's path, where it would shadow
# the Windows C library's own headers: a folder holding a link to just its entry stands in.
find_path(ROOMCARD_HOST_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(NLOHMANN_JSON_INCLUDE_DIR ${PROJECT_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${NLOHMANN_JSON_INCLUDE_DIR})
file(CREATE_LINK ${ROOMCARD_HOST_NLOHMANN_JSON_DIR}/nlohmann ${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann SYMBOLIC)
