#pragma once

#include <functional>
#include <memory>

#include "shell/app/run_event.h"

namespace shell {

class Builder;
struct ApplicationState;

// The built application; `run` hands the calling thread to its event loop.
class Application {
 public:
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  // Creates the configured windows at the loop's first event and never returns: the
  // process ends with exit code 0 once the last window is closed.
  [[noreturn]] void run(std::function<void(RunEvent)> on_event) &&;

 private:
  friend class Builder;
  explicit Application(std::unique_ptr<ApplicationState> state);
  std::unique_ptr<ApplicationState> state_;
};

}  // namespace shell
