# Start at login through an XDG autostart entry.
find_package(nlohmann_json REQUIRED)

add_library(vantoma_shell_autostart STATIC ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp)
target_include_directories(vantoma_shell_autostart PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_shell_autostart PUBLIC nlohmann_json::nlohmann_json)
