# The web process's part of the page bridge: a module WebKit loads into each web process,
# from lib/vantoma beside the executable's folder (see page_bridge_location.h).
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(VANTOMA_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)

add_library(vantoma_page_bridge MODULE
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_extension.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp)
target_include_directories(vantoma_page_bridge PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vantoma_page_bridge PRIVATE PkgConfig::VANTOMA_WEB_EXTENSION nlohmann_json::nlohmann_json)
# The web process is not built with the sanitizers, so the module must not need their runtime.
set_target_properties(vantoma_page_bridge PROPERTIES
  PREFIX ""
  OUTPUT_NAME page-bridge
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/vantoma
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  COMPILE_OPTIONS "-Wall;-Wextra;-Wpedantic"
  LINK_OPTIONS "-Wl,--no-undefined")
install(TARGETS vantoma_page_bridge LIBRARY DESTINATION lib/vantoma)
