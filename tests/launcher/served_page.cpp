// Prints what the program serves as its launcher page: the Content-Security-Policy header on
// the first line, then the body. Built from the program's own configuration and embedded page.
#include <cstdio>

#include "manifest/application_context.h"
#include "manifest/launcher_assets.h"
#include "shell/assets/asset_protocol.h"

int main() {
  auto context = vantoma::build_application_context(vantoma::launcher_asset_table());
  if (!context) {
    std::fprintf(stderr, "no application context: %s\n", context.error().text.c_str());
    return 1;
  }
  auto page = shell::serve_asset(context->assets, context->config.security.csp, "/index.html");
  if (!page || !page->content_security_policy) {
    std::fputs("the launcher page is not served with a policy\n", stderr);
    return 1;
  }
  std::printf("%s\n", page->content_security_policy->c_str());
  std::fwrite(page->body.data(), 1, page->body.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
