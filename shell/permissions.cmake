# The permission manifests, the catalogue of the core modules and the permission authority.
find_package(nlohmann_json 3 REQUIRED)

add_library(vantoma_shell_permissions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/autostart_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glob_pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_authority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_manifest.cpp
)
target_include_directories(vantoma_shell_permissions PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_shell_permissions PUBLIC vantoma_url nlohmann_json::nlohmann_json)
