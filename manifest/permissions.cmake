# The application's permission table and its fixed grant.
add_library(vantoma_manifest_permissions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/grant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permissions.cpp
)
target_include_directories(vantoma_manifest_permissions PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_manifest_permissions PUBLIC
  vantoma_plugin_autostart vantoma_shell_base vantoma_shell_permissions)
