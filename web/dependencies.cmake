# What the browser's build takes from the system: nlohmann/json's headers
# alone. Debian installs them in /usr/include beside glibc's, which must not
# shadow Emscripten's C library, so only the nlohmann folder is linked into
# an include root of its own.
set(vandrel_web_json_root ${CMAKE_BINARY_DIR}/include-roots/nlohmann_json)
find_path(vandrel_nlohmann_json_dir nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${vandrel_web_json_root})
file(CREATE_LINK ${vandrel_nlohmann_json_dir}/nlohmann ${vandrel_web_json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${vandrel_web_json_root})

# The control raises its run-time errors as C++ exceptions: WebAssembly's own
# exception handling keeps them (Emscripten would ignore them by default).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
