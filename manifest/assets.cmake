# The launcher page and the icons, embedded at build time by the embed_assets tool.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH vantoma_assets_root)
set(vantoma_assets_page ${vantoma_assets_root}/launcher/index.html)
set(vantoma_assets_generated ${CMAKE_CURRENT_BINARY_DIR}/launcher_assets_data.cpp)

# Icons are taken when present; the glob makes the build notice one that appears later.
file(GLOB vantoma_assets_icon_files CONFIGURE_DEPENDS ${vantoma_assets_root}/icons/*.png)
set(vantoma_assets_icons)
set(vantoma_assets_icon_args)
foreach(vantoma_assets_icon_name 32x32.png 128x128.png 128x128@2x.png icon.png)
  set(vantoma_assets_icon_path ${vantoma_assets_root}/icons/${vantoma_assets_icon_name})
  if(EXISTS ${vantoma_assets_icon_path})
    list(APPEND vantoma_assets_icons ${vantoma_assets_icon_path})
    list(APPEND vantoma_assets_icon_args --icon ${vantoma_assets_icon_path})
  endif()
endforeach()

add_custom_command(
  OUTPUT ${vantoma_assets_generated}
  COMMAND embed_assets --page ${vantoma_assets_page} --output ${vantoma_assets_generated}
          ${vantoma_assets_icon_args}
  DEPENDS embed_assets ${vantoma_assets_page} ${vantoma_assets_icons}
  COMMENT "Embedding the launcher page and the icons"
  VERBATIM)

add_library(vantoma_manifest_assets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/launcher_assets.cpp
  ${vantoma_assets_generated})
target_include_directories(vantoma_manifest_assets PUBLIC ${vantoma_assets_root})
target_link_libraries(vantoma_manifest_assets PUBLIC vantoma_shell_assets)
