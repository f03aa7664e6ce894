#pragma once

#include <string>

namespace shell {

// A failure the shell reports to its caller, as a text for the page or the log.
struct Error {
  std::string text;
};

}  // namespace shell
