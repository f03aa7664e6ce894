#pragma once

#include <pthread.h>

#include <expected>
#include <functional>

#include "shell/app/app_context.h"
#include "shell/assets/asset_table.h"
#include "shell/base/error.h"

namespace vantoma {

// What start-up calls on the system, replaceable so that tests can make each step fail.
struct StartupSeams {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread = pthread_create;
  std::function<std::expected<shell::AppContext, shell::Error>(shell::AssetTable)> build_context;
};

// Composes the application, builds its context on a thread with an 8 MiB stack, builds it and
// hands this thread to the event loop. Returns never; a failed start ends the process with 101.
[[noreturn]] void run(const StartupSeams& seams = {});

// The program's entry: calls `run`.
[[noreturn]] void host_main();

}  // namespace vantoma
