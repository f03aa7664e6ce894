#pragma once

namespace shell {

// What the event loop tells the run callback about itself.
enum class RunEvent { Ready, ExitRequested, Exit };

}  // namespace shell
