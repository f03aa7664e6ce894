/*
 * Assembles the compiled-in AppConfig and returns it by value. It takes the product name, version
 * and identifier from the header's constants, defines one centred window labelled main that loads
 * index.html, and sets the content security policy, the page object switch, the frontend folder
 * and the bundle's icon list.
 */
#include "manifest/application_config.h"

namespace vantoma {

shell::AppConfig build_application_config() {
  shell::AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;

  // The label must stay "main": the fixed grant allows commands only for windows matching that
  // name.
  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = kProductName;
  main.width = 1360;
  main.height = 860;
  main.min_width = 900;
  main.min_height = 600;
  main.center = true;
  config.windows.push_back(std::move(main));

  config.security.csp =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'; "
      "connect-src 'self' https: http:";
  // When true, create_windows installs the bridge extension and injects the page scripts into
  // every window.
  config.global_page_object = true;
  config.build.frontend_dist = "../launcher";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico",
                         "icons/icon.png"};
  return config;
}

}  // namespace vantoma
