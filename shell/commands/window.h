#pragma once

#include <expected>
#include <string>

#include "shell/base/error.h"
#include "url/url.h"

namespace shell {

// A window with its one web view. Handles are shared; the watchdog keeps one for its life.
class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_fullscreen(bool on) = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_always_on_top(bool on) = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_cursor_visible(bool visible) = 0;
  // From any thread: carried out at once on the loop's thread, posted to the loop otherwise.
  [[nodiscard]] virtual std::expected<void, Error> navigate(const url::Url& target) = 0;
};

}  // namespace shell
