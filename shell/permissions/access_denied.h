#pragma once

#include <string>
#include <string_view>

namespace shell {

// "Command <key> not allowed by ACL", the key exactly as the page sent it.
[[nodiscard]] inline std::string access_denied_text(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

}  // namespace shell
