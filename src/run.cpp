/*
 * Start-up: run composes the builder (autostart plugin, one managed Watchdog, dispatch_command as
 * handler), then builds the application context on a separate thread with an 8 MiB stack, builds
 * the application with it and gives this thread to the event loop. The manifest thread and this
 * one share a ManifestJob on this thread's stack; the join is what makes the thread's result
 * visible here. Every failed step ends the process with code 101, through fatal_error or, for a
 * failed context, exit_process after a fixed message.
 */
#include "src/run.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "manifest/application_context.h"
#include "manifest/launcher_assets.h"
#include "plugins/autostart/autostart.h"
#include "shell/app/builder.h"
#include "shell/base/process_exit.h"
#include "src/commands.h"
#include "src/fatal.h"
#include "src/watchdog.h"

namespace vantoma {
namespace {

// 8 * 1024 * 1024 = 8388608 bytes, the "8MiB" named in the creation error.
constexpr std::size_t kManifestStack = 8 * 1024 * 1024;

// What the manifest thread is given and hands back.
struct ManifestJob {
  std::optional<shell::AssetTable> assets;
  const StartupSeams* seams;
  // Still empty after the join means the build failed.
  std::optional<shell::AppContext> context;
};

void* build_context_thread(void* data) {
  auto& job = *static_cast<ManifestJob*>(data);
  name_this_thread("app-context");
  // A seam's build_context, when set, replaces the real builder.
  auto built = job.seams->build_context ? job.seams->build_context(std::move(*job.assets))
                                        : build_application_context(std::move(*job.assets));
  if (!built) {
    // Only reported here; ending the process is left to the joining thread, which finds the
    // context empty.
    report_fatal(built.error().text);
    return nullptr;
  }
  job.context = std::move(*built);
  return nullptr;
}

// pthread functions return the error number instead of setting errno, so the code is passed in.
std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

shell::AppContext build_context_on_manifest_thread(const StartupSeams& seams) {
  ManifestJob job{launcher_asset_table(), &seams, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kManifestStack);
  pthread_t thread{};
  // The attributes may be destroyed once creation returns; they do not outlive it in the new
  // thread.
  int created = seams.create_thread(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal_error("unable to create thread with 8MiB stack: " + os_error(created));
  // Must come before job is read: the thread writes job.context and job lives on this stack.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::fflush(stderr);
    shell::exit_process(101);
  }
  return std::move(*job.context);
}

}  // namespace

void run(const StartupSeams& seams) {
  auto builder = shell::Builder::create_default();
  if (!builder) fatal_error(builder.error().text);

  builder->add_plugin(std::make_unique<plugins::AutostartPlugin>(plugins::LauncherKind::standard,
                                                                 std::vector<std::string>{}));
  // False means a Watchdog is already managed.
  if (!builder->manage(std::make_shared<Watchdog>())) {
    fatal_error("state for type 'vantoma::Watchdog' is already being managed");
  }
  builder->set_command_handler(dispatch_command);

  // Built before build() because build takes the context by value.
  shell::AppContext context = build_context_on_manifest_thread(seams);

  auto app = std::move(*builder).build(std::move(context));
  if (!app) fatal_error("Vantoma konnte nicht gestartet werden: " + app.error().text);
  std::move(*app).run([](shell::RunEvent) {});
}

// Default seams: the real pthread_create and the real context builder.
void host_main() { run(); }

}  // namespace vantoma
