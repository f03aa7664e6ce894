#pragma once

#include <source_location>
#include <string_view>

namespace vantoma {

// Ends the process with exit code 101 after a report on standard error that names the
// failing thread and the source location.
[[noreturn]] void fatal_error(std::string_view message,
                              std::source_location where = std::source_location::current());

// Writes the same report without ending the process.
void report_fatal(std::string_view message, std::source_location where = std::source_location::current());

// Names the calling thread in fatal-error reports only; the system's thread name is left alone.
void name_this_thread(std::string_view name);

}  // namespace vantoma
