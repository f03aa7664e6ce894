# The player host's commands and watchdog; included from src/CMakeLists.txt.
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)

add_library(vantoma_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fatal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchdog.cpp)
target_include_directories(vantoma_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_host PUBLIC vantoma_url vantoma_shell_command_args nlohmann_json::nlohmann_json
                                          Threads::Threads)
