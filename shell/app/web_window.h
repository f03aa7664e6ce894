#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/app/config.h"
#include "shell/app/load_supervisor.h"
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

  // Hands one event of the view to the supervisor and carries out what it decides; the
  // challenge's answer is left to the caller.
  LoadAction supervise(const LoadEvent& event);
  void stop_ticking();

  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
  static gboolean on_tick(gpointer self);

  std::string label_;
  WebKitUserContentManager* content_;  // owned by the application
  std::function<void(WebWindow&)> on_destroyed_;
  GtkWidget* window_ = nullptr;         // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;       // owned by window_
  std::string committed_uri_;
  LoadState loads_;
  guint tick_source_ = 0;       // runs while the loads' deadlines need it
  bool cursor_hidden_ = false;
  std::atomic<bool> alive_{false};
};

}  // namespace shell
