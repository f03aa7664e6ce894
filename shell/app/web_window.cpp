/*
 * Runs one GTK toplevel window with one web view and carries out what the load supervisor decides
 * for it. Each view signal, each posted navigation and each 250 ms tick becomes one supervise
 * call. That call replaces loads_ with the supervisor's new state, then loads, replaces the web
 * process or stops the view as told. While the cursor is hidden, script dialogs, printing and
 * login challenges are answered without asking anyone. Once GTK has destroyed the window, window_
 * and view_ are null and the setters report it closed.
 */
#include "shell/app/web_window.h"

#include <utility>

#include "shell/app/main_loop.h"
#include "shell/assets/asset_protocol.h"

namespace shell {
namespace {

// Pages set their own cursors; a user style sheet hides them on every page the view loads.
constexpr char kHiddenCursorCss[] = "*, *::before, *::after { cursor: none !important; }";

// Often enough that a hung web process is replaced within about a second and a half.
constexpr guint kTickMilliseconds = 250;

// The status the server answered the shown document with; 0 where no server answered, as for
// the engine's own error page.
guint main_document_status(WebKitWebView* view) {
  // Null before anything has loaded, and a resource may lack a response; either way the result is
  // 0.
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? webkit_uri_response_get_status_code(response) : 0;
}

}  // namespace

WebWindow::WebWindow(std::string label, WebKitUserContentManager* content,
                     std::function<void(WebWindow&)> on_destroyed)
    : label_(std::move(label)), content_(content), on_destroyed_(std::move(on_destroyed)) {}

std::shared_ptr<WebWindow> WebWindow::create(const WindowConfig& config, WebKitWebContext* context,
                                             WebKitUserContentManager* content,
                                             std::function<void(WebWindow&)> on_destroyed) {
  // Uses new rather than make_shared because the constructor is private; shared ownership is
  // needed because navigate calls weak_from_this.
  std::shared_ptr<WebWindow> window(new WebWindow(config.label, content, std::move(on_destroyed)));
  window->build(config, context);
  return window;
}

void WebWindow::build(const WindowConfig& config, WebKitWebContext* context) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window_), config.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window_), config.always_on_top);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);

  GdkGeometry geometry{};
  int hints = 0;
  // Only bounds that were set become hints, and the missing side of a set pair is unbounded:
  // min_width 300 alone gives a minimum of 300 by 0, and max_width 800 alone gives a maximum of
  // 800 by G_MAXINT.
  if (config.min_width || config.min_height) {
    geometry.min_width = config.min_width.value_or(0);
    geometry.min_height = config.min_height.value_or(0);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = config.max_width.value_or(G_MAXINT);
    geometry.max_height = config.max_height.value_or(G_MAXINT);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GdkWindowHints(hints));

  // The web context and content manager are passed as construction properties, so the view uses
  // them from the start.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Each handler gets this as its data; the destructor and on_destroy disconnect them by that same
  // pointer.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(on_authenticate), this);

  // Until this point, a navigation posted from another thread is dropped when it runs.
  alive_ = true;
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (config.visible) gtk_widget_show_all(window_);
}

WebWindow::~WebWindow() {
  stop_ticking();
  // window_ is still set only if GTK has not destroyed the window yet. Its handlers are
  // disconnected first, so on_destroy and on_destroyed_ do not run for an object that is being
  // destroyed.
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

std::expected<void, Error> WebWindow::set_fullscreen(bool on) {
  if (!window_) return std::unexpected(Error{"the window is closed"});
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
  return {};
}

std::expected<void, Error> WebWindow::set_always_on_top(bool on) {
  if (!window_) return std::unexpected(Error{"the window is closed"});
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  return {};
}

std::expected<void, Error> WebWindow::set_cursor_visible(bool visible) {
  if (!window_) return std::unexpected(Error{"the window is closed"});
  // Does nothing when the cursor is already as asked, so the style sheet is never added twice.
  if (visible == !cursor_hidden_) return {};
  cursor_hidden_ = !visible;
  if (cursor_hidden_) {
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kHiddenCursorCss, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content_, sheet);
    webkit_user_style_sheet_unref(sheet);
  } else {
    // Removes every style sheet the content manager holds, not only the one added above.
    webkit_user_content_manager_remove_all_style_sheets(content_);
  }
  // The GdkWindow exists only once the widget is realized; before that, only the style sheet
  // changes. A null cursor gives the window back its default cursor.
  if (GdkWindow* surface = gtk_widget_get_window(window_)) {
    GdkCursor* cursor = cursor_hidden_ ? gdk_cursor_new_for_display(gdk_window_get_display(surface), GDK_BLANK_CURSOR)
                                       : nullptr;
    gdk_window_set_cursor(surface, cursor);
    if (cursor) g_object_unref(cursor);
  }
  return {};
}

std::expected<void, Error> WebWindow::navigate(const url::Url& target) {
  // May be called from any thread. Only the URL string and a weak pointer go into the posted task,
  // and the task loads only if the window still exists and GTK has not yet destroyed it.
  std::weak_ptr<WebWindow> weak = weak_from_this();
  std::string uri = target.href();
  bool posted = dispatch([weak, uri = std::move(uri)] {
    if (auto self = weak.lock(); self && self->alive_) self->load(uri);
  });
  if (!posted) return std::unexpected(Error{"the event loop is not running"});
  return {};
}

void WebWindow::load(const std::string& uri) { supervise(load_event::Asked{uri}); }

LoadAction WebWindow::supervise(const LoadEvent& event) {
  if (!view_) return {};
  // The state is moved into the supervisor and replaced by the one it returns, so loads_ holds
  // nothing valid until the next line.
  LoadStep step = next_load_step(std::move(loads_), event, LoadState::Clock::now());
  // Stored first: ending the web process reports back before the call returns.
  loads_ = std::move(step.state);
  if (const auto* load = std::get_if<load_action::Load>(&step.action)) {
    webkit_web_view_load_uri(view_, load->uri.c_str());
  } else if (const auto* replace = std::get_if<load_action::EndProcessAndLoad>(&step.action)) {
    webkit_web_view_terminate_web_process(view_);
    webkit_web_view_load_uri(view_, replace->uri.c_str());
  } else if (std::holds_alternative<load_action::StopLoading>(step.action)) {
    webkit_web_view_stop_loading(view_);
  }
  // A tick source is added only when the new state has deadlines and no source is running yet;
  // on_tick removes it once no deadlines remain.
  if (needs_ticks(loads_) && !tick_source_) tick_source_ = g_timeout_add(kTickMilliseconds, on_tick, this);
  return step.action;
}

void WebWindow::stop_ticking() {
  if (tick_source_) g_source_remove(std::exchange(tick_source_, 0));
}

void WebWindow::hide() {
  if (window_) gtk_widget_hide(window_);
}

void WebWindow::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The view is disposed after this handler, and the window may be freed before it.
  g_signal_handlers_disconnect_by_data(self->view_, self);
  // Setting alive_ to false drops navigations already posted; the null pointers make later setters
  // fail and make supervise do nothing.
  self->alive_ = false;
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->stop_ticking();
  if (self->on_destroyed_) self->on_destroyed_(*self);
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->supervise(load_event::Started{});
      return;
    case WEBKIT_LOAD_REDIRECTED:
      self->supervise(load_event::Redirected{});
      return;
    case WEBKIT_LOAD_COMMITTED: {
      const gchar* uri = webkit_web_view_get_uri(view);
      // Recorded before the supervisor sees the commit; a missing URI is stored as empty.
      self->committed_uri_ = uri ? uri : "";
      self->supervise(load_event::Committed{main_document_status(view)});
      return;
    }
    case WEBKIT_LOAD_FINISHED:
      self->supervise(load_event::Finished{});
      return;
  }
}

// FALSE lets the engine show its error page.
gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  // The event records whether the load was cancelled rather than failed by the network.
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  static_cast<WebWindow*>(data)->supervise(load_event::Failed{cancelled});
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Every decision is reported before it is judged, response decisions included.
  self->supervise(load_event::PolicyAsked{});
  // Response decisions carry no navigation action and keep the engine's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // Our own pages show only when we load them: no page, link, redirect, history step or cached
  // page may bring them back, in the window or in a frame.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request on the asset scheme is ignored unless it is the load the supervisor is waiting for;
  // requests on any other scheme proceed as usual.
  if (uri && uses_asset_scheme(uri) && !is_pending_load(self->loads_, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebWindow::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->view_) {
    self->supervise(load_event::ResponsivenessChanged{webkit_web_view_get_is_web_process_responsive(self->view_) != 0});
  }
}

void WebWindow::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  const gchar* shown = webkit_web_view_get_uri(view);
  // by_api is true when the shell ended the process itself, as EndProcessAndLoad does; the shown
  // URI is empty when the view has none.
  static_cast<WebWindow*>(data)->supervise(
      load_event::ProcessEnded{reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API, shown ? shown : ""});
}

// A window without a pointer is an unattended screen: nobody would answer a page's dialog, and
// one left open stops the page and outlives its web process, covering every page loaded after.
// There each dialog is answered at once, as if dismissed; leaving a page is always allowed.
gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  if (!static_cast<WebWindow*>(data)->cursor_hidden_) return FALSE;  // shown as usual
  // A confirm is answered no and a leave-page confirm yes. An alert needs no answer, and a prompt
  // gets no text set. Returning TRUE marks the dialog handled, so the engine shows none.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      break;
  }
  return TRUE;
}

// The print dialog of an unattended screen would wait for ever, and the page with it.
gboolean WebWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  // Returning TRUE stops the print request while the cursor is hidden; otherwise the engine
  // proceeds as usual.
  return static_cast<WebWindow*>(data)->cursor_hidden_ ? TRUE : FALSE;
}

// No dialog waits for a login on an unattended screen: the challenge is answered at once.
gboolean WebWindow::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  std::string scheme, host;
  std::optional<std::uint16_t> port;
  if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
    const gchar* protocol = webkit_security_origin_get_protocol(origin);
    const gchar* name = webkit_security_origin_get_host(origin);
    scheme = protocol ? protocol : "";
    host = name ? name : "";
    // A host containing a colon is an IPv6 literal, so it is bracketed as in a URL.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    // A port of 0 means none was given, which leaves port empty.
    if (const guint16 number = webkit_security_origin_get_port(origin)) port = number;
    webkit_security_origin_unref(origin);
  }
  // The first field tells the supervisor whether someone is at the screen, judged by whether the
  // cursor is shown.
  const load_event::Challenge challenge{!self->cursor_hidden_, webkit_authentication_request_is_retry(request) != 0,
                                        webkit_authentication_request_is_for_proxy(request) != 0, std::move(scheme),
                                        std::move(host), port};
  const LoadAction action = self->supervise(challenge);
  const auto* answer = std::get_if<load_action::AnswerChallenge>(&action);
  if (!answer) return FALSE;  // the engine asks the user
  // password is read whenever user is set, so the supervisor must give both together.
  if (answer->user) {
    // Kept for the session only: never written to the profile.
    WebKitCredential* credential = webkit_credential_new(answer->user->c_str(), answer->password->c_str(),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(request, credential);
    webkit_credential_free(credential);
  } else {
    webkit_authentication_request_authenticate(request, nullptr);
  }
  return TRUE;
}

gboolean WebWindow::on_tick(gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->supervise(load_event::Tick{});
  if (needs_ticks(self->loads_)) return G_SOURCE_CONTINUE;
  // Zeroed before the source goes away, so that supervise can add a fresh source and stop_ticking
  // does not remove one that has finished.
  self->tick_source_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace shell
