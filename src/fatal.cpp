#include "src/fatal.h"

#include <cstdio>
#include <string>

#include "shell/base/process_exit.h"

namespace vantoma {
namespace {

// Kept apart from the system's thread name: on Linux the main thread's name is the name of
// the process, which must stay the executable's.
thread_local std::string report_name;

}  // namespace

void name_this_thread(std::string_view name) { report_name = name; }

void report_fatal(std::string_view message, std::source_location where) {
  const char* name = report_name.empty() ? "<unnamed>" : report_name.c_str();
  std::fprintf(stderr, "thread '%s' failed at %s:%u:%u:\n%.*s\n", name, where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void fatal_error(std::string_view message, std::source_location where) {
  report_fatal(message, where);
  shell::exit_process(101);
}

}  // namespace vantoma
