#include "src/fatal.h"

#include <pthread.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantoma {

void name_this_thread(std::string_view name) {
  // The kernel keeps at most 15 characters.
  std::string shortened(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
}

void report_fatal(std::string_view message, std::source_location where) {
  std::array<char, 16> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) name[0] = '\0';
  std::fprintf(stderr, "thread '%s' failed at %s:%u:%u:\n%.*s\n", name[0] ? name.data() : "<unnamed>",
               where.file_name(), static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void fatal_error(std::string_view message, std::source_location where) {
  report_fatal(message, where);
  std::_Exit(101);
}

}  // namespace vantoma
