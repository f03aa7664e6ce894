# The asset table and the serving of HTML assets with their content security policy.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTOMA_BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH vantoma_shell_assets_root)

add_library(vantoma_shell_assets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_security_policy.cpp)
target_include_directories(vantoma_shell_assets PUBLIC ${vantoma_shell_assets_root})
# vantoma_shell_core (shell/CMakeLists.txt) brings the system random source.
target_link_libraries(vantoma_shell_assets PUBLIC vantoma_shell_core PRIVATE PkgConfig::VANTOMA_BROTLIDEC)
