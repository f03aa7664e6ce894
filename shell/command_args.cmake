# Argument extraction for command handlers; included from shell/CMakeLists.txt.
find_package(nlohmann_json REQUIRED)

add_library(vantoma_shell_command_args STATIC ${CMAKE_CURRENT_LIST_DIR}/command_args.cpp)
target_include_directories(vantoma_shell_command_args PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_shell_command_args PUBLIC nlohmann_json::nlohmann_json)
