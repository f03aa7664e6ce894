#pragma once

#include <string>

namespace url {

// A failure of parsing or compiling, with a text for people.
struct Error {
  std::string text;
};

}  // namespace url
