/*
 * Names the main thread for fatal-error reports, then starts the host.
 */
#include "src/fatal.h"
#include "src/run.h"

int main() {
  vantoma::name_this_thread("main");
  vantoma::host_main();
}
