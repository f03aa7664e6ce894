#pragma once

namespace shell {

// Ends the process at once with `code`: no exit handlers, no destructors. In a build with
// AddressSanitizer it first looks for leaked memory, which a process that never returns from
// main would otherwise never have checked.
[[noreturn]] void exit_process(int code);

}  // namespace shell
