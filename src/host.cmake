# The player host's commands and watchdog; included from src/CMakeLists.txt.
find_package(Threads REQUIRED)

add_library(vantoma_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fatal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchdog.cpp)
target_include_directories(vantoma_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_host PUBLIC
  vantoma_shell_base vantoma_shell_commands vantoma_shell_permissions vantoma_url Threads::Threads)
