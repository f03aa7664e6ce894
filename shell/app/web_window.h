#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/app/config.h"
#include "shell/app/navigation_watch.h"
#include "shell/commands/window.h"

namespace shell {

// A GTK window holding one web view. Lives on the loop's thread; other threads only
// navigate it, which is posted to the loop.
class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  static std::shared_ptr<WebWindow> create(const WindowConfig& config, WebKitWebContext* context,
                                           WebKitUserContentManager* content,
                                           std::function<void(WebWindow&)> on_destroyed);
  ~WebWindow() override;

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] std::expected<void, Error> set_fullscreen(bool on) override;
  [[nodiscard]] std::expected<void, Error> set_always_on_top(bool on) override;
  [[nodiscard]] std::expected<void, Error> set_cursor_visible(bool visible) override;
  [[nodiscard]] std::expected<void, Error> navigate(const url::Url& target) override;

  // Loads `uri` until a page of the server is shown: a web process that is hung, stopped or gone
  // is replaced, and a load that fails is tried again at growing intervals.
  void load(const std::string& uri);
  [[nodiscard]] WebKitWebView* web_view() const { return view_; }
  // The URL of the response the shown page was made from; script can change the view's URL
  // later (history state), but not this record.
  [[nodiscard]] const std::string& committed_uri() const { return committed_uri_; }
  void hide();
  // Destroys the GTK window and its web view.
  void destroy();

 private:
  WebWindow(std::string label, WebKitUserContentManager* content, std::function<void(WebWindow&)> on_destroyed);
  void build(const WindowConfig& config, WebKitWebContext* context);

  // Asks the web view for the pending URI; a view without a live web process starts a fresh one.
  void start_pending_load(NavigationWatch::Clock::time_point now);
  // Acts on the pending load's state; called on every tick and on every hint from the view.
  void supervise();
  // The current try did not bring a page of the server: it waits for its next try.
  void try_failed(NavigationWatch::Clock::time_point now);
  [[nodiscard]] bool load_pending() const { return watch_.requested || watch_.failed; }
  void end_pending_load();
  void keep_ticking();
  void stop_ticking();

  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_tick(gpointer self);

  std::string label_;
  WebKitUserContentManager* content_;  // owned by the application
  std::function<void(WebWindow&)> on_destroyed_;
  GtkWidget* window_ = nullptr;         // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;       // owned by window_
  std::string pending_uri_;     // meaningful while load_pending()
  std::string committed_uri_;
  NavigationWatch watch_;
  // The next load the view starts is the one the shell just asked for.
  bool awaiting_start_ = false;
  // A failed load was just reported: the view's next load is its error page.
  bool error_page_next_ = false;
  guint tick_source_ = 0;       // runs only while a load is pending
  bool cursor_hidden_ = false;
  std::atomic<bool> alive_{false};
};

}  // namespace shell
