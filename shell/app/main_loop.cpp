/*
 * Lets any thread run work on the event loop's thread. bind_loop_to_this_thread must be called on
 * that thread first, or tasks from other threads are refused.
 */
#include "shell/app/main_loop.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace shell {
namespace {

// The one loop of the process; set once before the loop starts.
std::atomic<std::thread::id> loop_thread{};

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source makes each posted task run once; GLib then calls free_task.
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void bind_loop_to_this_thread() { loop_thread.store(std::this_thread::get_id()); }

bool on_loop_thread() { return loop_thread.load() == std::this_thread::get_id(); }

bool dispatch(std::function<void()> task) {
  if (on_loop_thread()) {
    task();
    return true;
  }
  // Before the bind there is no loop to post to, so the task is dropped and false returned.
  if (loop_thread.load() == std::thread::id{}) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, owned.release(), free_task);
  guint id = g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return id != 0;
}

}  // namespace shell
