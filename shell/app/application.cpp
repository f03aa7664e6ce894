#include "shell/app/application.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "shell/app/application_state.h"
#include "shell/app/main_loop.h"
#include "shell/assets/asset_protocol.h"
#include "shell/bridge/page_bridge.h"

namespace shell {
namespace {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

// One route per window: which application and window a script message belongs to.
struct MessageRoute {
  ApplicationState* app;
  std::weak_ptr<WebWindow> window;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* route = static_cast<MessageRoute*>(data);
  if (auto window = route->window.lock()) route->app->handle_message(*window, message, reply);
  return TRUE;
}

// What the web view cannot write to its folder it keeps in memory only, which nobody would
// notice before the next start; so it is said once, at start.
std::string data_folder(const char* base, const std::string& identifier) {
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string folder = path;
  g_free(path);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr,
                 "Vantoma: the folder %s cannot be written: %s; what is stored there lasts only until the "
                 "program ends\n",
                 folder.c_str(), std::strerror(errno));
    std::fflush(stderr);
  }
  return folder;
}

void set_default_icon(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return;
  }
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                image.width * 4);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

ApplicationState::ApplicationState(AppContext app_context, std::string key, std::vector<std::unique_ptr<Plugin>> list,
                                   StateRegistry registry, CommandHandler command_handler)
    : context(std::move(app_context)),
      authority(std::move(context.authority)),
      bridge_key(std::move(key)),
      plugins(std::move(list)),
      state_registry(std::move(registry)),
      handler(std::move(command_handler)) {}

ApplicationState::~ApplicationState() { clean_up(); }

void ApplicationState::create_windows() {
  const std::string& identifier = context.config.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder(g_get_user_data_dir(), identifier).c_str(), "base-cache-directory",
      data_folder(g_get_user_cache_dir(), identifier).c_str(), nullptr);
  web_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
  g_object_unref(data);
  context.assets.setup();
  register_asset_protocol(web_context.get(), context.assets, context.config.security.csp);
  if (context.default_window_icon) set_default_icon(*context.default_window_icon);

  for (const WindowConfig& config : context.config.windows) {
    if (!config.create) continue;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (context.config.global_page_object) {
      std::vector<std::string> scripts{page_bridge_script(bridge_key)};
      scripts.insert(scripts.end(), context.page_scripts.begin(), context.page_scripts.end());
      for (const auto& source : scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
      }
    }
    auto window = WebWindow::create(config, web_context.get(), content,
                                    [this](WebWindow& closed) { window_destroyed(closed); });
    std::string handler_name(kBridgeHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name.c_str(), nullptr);
    std::string signal = "script-message-with-reply-received::" + handler_name;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_script_message), new MessageRoute{this, window},
                          [](gpointer data, GClosure*) { delete static_cast<MessageRoute*>(data); },
                          GConnectFlags(0));
    g_object_unref(content);  // the web view keeps it
    windows.push_back(window);
    window->load(asset_url(config.url));
  }
}

// Checks the call against the authority, then hands it to its plugin or the command handler,
// all on the loop's thread before the next message is read.
void ApplicationState::handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  gchar* text = jsc_value_to_json(message, 0);
  if (!text) return;
  auto call = read_bridge_message(text, bridge_key);
  g_free(text);
  if (!call) return;

  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  Responder responder([js, reply](CommandResult result) {
    std::string json = bridge_reply_json(result);
    JSCValue* value = jsc_value_new_from_json(js, json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });

  const std::string& page = window.committed_uri();
  PageOrigin origin = is_asset_url(page) ? PageOrigin(LocalOrigin{}) : PageOrigin(RemoteOrigin{page});
  if (auto allowed = authority.authorize(call->command, window.label(), window.label(), origin); !allowed) {
    responder.reject(allowed.error());
    return;
  }

  std::string_view command = call->command;
  if (command.starts_with(plugin_key_prefix)) {
    std::string_view rest = command.substr(plugin_key_prefix.size());
    std::size_t bar = rest.find('|');
    if (bar != std::string_view::npos) {
      for (auto& plugin : plugins) {
        if (plugin->name() == rest.substr(0, bar)) {
          if (plugin->handle(rest.substr(bar + 1), call->args, responder)) return;
          break;
        }
      }
    }
    responder.reject(not_found_text(command));
    return;
  }

  CommandCall command_call{command, call->args, *this, window.shared_from_this(), responder};
  if (!handler || !handler(command_call)) responder.reject(not_found_text(command));
}

void ApplicationState::window_destroyed(WebWindow& window) {
  std::erase_if(windows, [&](const auto& listed) { return listed.get() == &window; });
  if (!windows.empty()) return;
  if (on_event) on_event(RunEvent::ExitRequested);
  gtk_main_quit();
}

void ApplicationState::clean_up() {
  for (auto& window : windows) window->hide();
  auto closing = std::move(windows);
  windows.clear();
  for (auto& window : closing) window->destroy();
  closing.clear();
  web_context = {};
}

void ApplicationState::restart() {
  clean_up();
  auto started = spawn_again(launch);
  if (!started) {
    // The new process is not running: do not end as if the restart had worked.
    std::fprintf(stderr, "Vantoma: restart failed: %s\n", started.error().text.c_str());
    std::fflush(stderr);
    _exit(1);
  }
  std::fflush(nullptr);
  _exit(0);
}

Application::Application(std::unique_ptr<ApplicationState> state) : state_(std::move(state)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run(std::function<void(RunEvent)> on_event) && {
  bind_loop_to_this_thread();
  state_->on_event = std::move(on_event);
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) {
        auto* state = static_cast<ApplicationState*>(data);
        state->create_windows();
        if (state->on_event) state->on_event(RunEvent::Ready);
        return G_SOURCE_REMOVE;
      },
      state_.get(), nullptr);
  gtk_main();
  if (state_->on_event) state_->on_event(RunEvent::Exit);
  state_->clean_up();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace shell
