#include "shell/base/process_exit.h"

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace shell {

void exit_process(int code) {
#if defined(__SANITIZE_ADDRESS__)
  // Ends the process with the sanitizer's exit code when it finds a leak.
  __lsan_do_leak_check();
#endif
  _exit(code);
}

}  // namespace shell
