#pragma once

#include <functional>
#include <memory>

namespace shell {

enum class RunEvent { Ready, ExitRequested, Exit };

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
