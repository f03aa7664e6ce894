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
#include "shell/base/process_exit.h"
#include "shell/bridge/page_bridge.h"

namespace shell {
namespace {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

// One route per window: which application and window a call message belongs to.
struct MessageRoute {
  ApplicationState* app;
  std::weak_ptr<WebWindow> window;
};

// FALSE leaves a message unhandled; WebKit then answers its sender with an error.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* route = static_cast<MessageRoute*>(data);
  auto window = route->window.lock();
  return window && route->app->handle_message(*window, message) ? TRUE : FALSE;
}

// `first`/`second`, and `/third` when given.
std::string path_of(const char* first, const char* second, const char* third = nullptr) {
  gchar* path = g_build_filename(first, second, third, nullptr);
  std::string joined = path;
  g_free(path);
  return joined;
}

// Empty when the folder is there, or now made, and this process may write in it; else why not.
std::string why_not_writable(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    return std::strerror(errno);
  }
  return {};
}

// What the web view cannot write to its folder it keeps in memory only, which nobody would
// notice before the next start: a restart asked for by the server would then find no stored
// choice and wait at the launcher page. A folder of the login session stands in where there is
// one; either way it is said once, at start.
std::string data_folder(const char* base, const std::string& identifier, const char* kind) {
  std::string folder = path_of(base, identifier.c_str());
  const std::string reason = why_not_writable(folder);
  if (reason.empty()) return folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && g_path_is_absolute(runtime)) {
    std::string session = path_of(runtime, identifier.c_str(), kind);
    if (why_not_writable(session).empty()) {
      std::fprintf(stderr,
                   "Vantoma: the folder %s cannot be written: %s; what is stored is kept in %s until the "
                   "session ends\n",
                   folder.c_str(), reason.c_str(), session.c_str());
      std::fflush(stderr);
      return session;
    }
  }
  std::fprintf(stderr,
               "Vantoma: the folder %s cannot be written: %s; what is stored there lasts only until the "
               "program ends\n",
               folder.c_str(), reason.c_str());
  std::fflush(stderr);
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
      "base-data-directory", data_folder(g_get_user_data_dir(), identifier, "data").c_str(), "base-cache-directory",
      data_folder(g_get_user_cache_dir(), identifier, "cache").c_str(), nullptr);
  web_context = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data));
  g_object_unref(data);
  context.assets.setup();
  register_asset_protocol(web_context.get(), context.assets, context.config.security.csp);
  if (context.default_window_icon) set_default_icon(*context.default_window_icon);
  if (context.config.global_page_object) {
    // The web process's part of the bridge defines the page object and carries the calls.
    webkit_web_context_set_web_extensions_directory(web_context.get(), bridge_folder.c_str());
    BridgeStart start{bridge_key};
    if (auto longest = authority.longest_allowable_key()) start.longest_command = *longest;
    webkit_web_context_set_web_extensions_initialization_user_data(web_context.get(), encode_start_data(start));
  }

  for (const WindowConfig& config : context.config.windows) {
    if (!config.create) continue;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (context.config.global_page_object) {
      for (const auto& source : context.page_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
      }
    }
    auto window = WebWindow::create(config, web_context.get(), content,
                                    [this](WebWindow& closed) { window_destroyed(closed); });
    g_signal_connect_data(window->web_view(), "user-message-received", G_CALLBACK(on_user_message),
                          new MessageRoute{this, window},
                          [](gpointer data, GClosure*) { delete static_cast<MessageRoute*>(data); },
                          GConnectFlags(0));
    g_object_unref(content);  // the web view keeps it
    windows.push_back(window);
    window->load(asset_url(config.url));
  }
}

// Judges the call, then hands it to its plugin or the command handler, all on the loop's
// thread before the next message is read. False for a message that is not ours to answer.
bool ApplicationState::handle_message(WebWindow& window, WebKitUserMessage* message) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBridgeCallMessage) return false;
  auto received = decode_call(webkit_user_message_get_parameters(message));
  if (!received) return false;
  // The document's URL is the one its frame had when it was made, which script can have set
  // (history state) or the document inherited (a javascript: URL, document.open); the committed
  // URL is the response's, but may already belong to the next page. A call needs both.
  CallVerdict verdict = judge_call(*received, bridge_key, [&](std::string_view command, std::string_view document) {
    auto allowed = permit(window, command, document);
    if (!allowed || window.committed_uri() == document) return allowed;
    return permit(window, command, window.committed_uri());
  });
  if (std::holds_alternative<DroppedCall>(verdict)) return false;

  Responder responder([message = GObjectRef<WebKitUserMessage>::retain(message)](CommandResult result) {
    webkit_user_message_send_reply(message.get(), webkit_user_message_new(kBridgeReplyMessage, bridge_reply(result)));
  });
  if (auto* refused = std::get_if<RefusedCall>(&verdict)) {
    responder.reject(refused->text);
    return true;
  }
  auto& call = std::get<AcceptedCall>(verdict);
  std::string_view command = call.command;
  if (command.starts_with(plugin_key_prefix)) {
    std::string_view rest = command.substr(plugin_key_prefix.size());
    std::size_t bar = rest.find('|');
    if (bar != std::string_view::npos) {
      for (auto& plugin : plugins) {
        if (plugin->name() == rest.substr(0, bar)) {
          if (plugin->handle(rest.substr(bar + 1), call.args, responder)) return true;
          break;
        }
      }
    }
    responder.reject(not_found_text(command));
    return true;
  }

  CommandCall command_call{command, call.args, *this, window.shared_from_this(), responder};
  if (!handler || !handler(command_call)) responder.reject(not_found_text(command));
  return true;
}

std::expected<void, std::string> ApplicationState::permit(const WebWindow& window, std::string_view command,
                                                          std::string_view document) {
  const std::uint64_t generation = authority.generation();
  if (last_permit && last_permit->generation == generation && last_permit->window == window.label() &&
      last_permit->command == command && last_permit->document == document) {
    return last_permit->answer;
  }
  PageOrigin origin =
      is_asset_url(document) ? PageOrigin(LocalOrigin{}) : PageOrigin(RemoteOrigin{std::string(document)});
  std::expected<void, std::string> answer;
  if (auto allowed = authority.authorize(command, window.label(), window.label(), origin); !allowed) {
    answer = std::unexpected(std::move(allowed.error()));
  }
  last_permit = PermitAnswer{generation, window.label(), std::string(command), std::string(document), answer};
  return answer;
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
    exit_process(1);
  }
  std::fflush(nullptr);
  exit_process(0);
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
  exit_process(0);
}

}  // namespace shell
