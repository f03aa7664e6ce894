#pragma once

#include <functional>

namespace shell {

// Marks the calling thread as the one that runs the event loop.
void bind_loop_to_this_thread();
[[nodiscard]] bool on_loop_thread();

// Runs `task` on the loop's thread: at once when called there, posted to the loop otherwise.
// False when it could not be posted.
bool dispatch(std::function<void()> task);

}  // namespace shell
