// The web process's part of the page bridge, a module WebKit loads into every web process of
// the application. It defines `window.vantoma` in the top-level document of each page, with
// `invoke` as a native function, so that the bridge key and the message that carries it
// never exist as script values: no accessor, prototype or global a page defines can see
// them. Each call goes to the window with the URL of the document that made it.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/base/gobject_ref.h"
#include "shell/bridge/bridge_protocol.h"
#include "shell/bridge/json_text.h"
#include "shell/permissions/access_denied.h"

namespace {

using shell::GObjectRef;

struct GFreeDeleter {
  void operator()(void* data) const { g_free(data); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// One per web process; lives as long as it.
struct Bridge {
  WebKitWebExtension* extension;
  std::string key;
  std::uint64_t longest_command;
  // `String` of a global of our own, which no page can redefine; made at the first call.
  GObjectRef<JSCContext> own_context;
  GObjectRef<JSCValue> to_text;
};

// What the `invoke` of one document needs. The page is looked up by its id and the frame held
// weakly, so a call that outlives either finds it gone. The document's URL is taken when the
// document gets its global object: later the frame's URL can already name the next document
// while this one still runs, until that one takes its place.
struct Invoker {
  Invoker(Bridge& owner, WebKitWebPage* page, WebKitFrame* frame)
      : bridge(owner), page_id(webkit_web_page_get_id(page)) {
    const char* uri = webkit_frame_get_uri(frame);
    document = uri ? uri : "";
    g_weak_ref_init(&main_frame, frame);
  }
  ~Invoker() { g_weak_ref_clear(&main_frame); }
  Invoker(const Invoker&) = delete;
  Invoker& operator=(const Invoker&) = delete;

  Bridge& bridge;
  guint64 page_id;
  std::string document;
  GWeakRef main_frame;
};

// A call waiting for the window's answer.
struct PendingCall {
  GObjectRef<JSCValue> resolve;
  GObjectRef<JSCValue> reject;
};

// The arguments as the window receives them: their body is left out beyond the bound, where
// the window refuses them by their size alone.
struct Args {
  shell::ArgsForm form = shell::ArgsForm::json;
  std::string body;
  std::uint64_t size = 0;
};

Args bounded(shell::ArgsForm form, std::string_view body) {
  return {form, body.size() <= shell::kMaxCallBytes ? std::string(body) : std::string(), body.size()};
}

// JSON as JSON.stringify writes it, or nothing when it cannot (a BigInt, a cycle, a getter
// that throws; or a function, a symbol or undefined, which it leaves out).
std::optional<std::string> json_of(JSCContext* context, JSCValue* value) {
  GText json(jsc_value_to_json(value, 0));
  if (!json) {
    jsc_context_clear_exception(context);
    return std::nullopt;
  }
  return std::string(json.get());
}

// An object that JSON cannot hold as a whole: each enumerable member on its own, and a member
// it cannot hold left out, as JSON.stringify leaves out a function. Nothing when the object's
// own members cannot be listed; the exception stays for the caller.
std::optional<std::string> members_json(JSCContext* context, JSCValue* object) {
  std::string json = "{";
  GStrv names = jsc_value_object_enumerate_properties(object);
  if (jsc_context_get_exception(context)) {
    g_strfreev(names);
    return std::nullopt;
  }
  for (GStrv name = names; name && *name; ++name) {
    auto member = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(object, *name));
    if (jsc_context_get_exception(context)) {
      jsc_context_clear_exception(context);
      continue;
    }
    auto value = json_of(context, member.get());
    if (!value) continue;
    if (json.size() > 1) json += ',';
    json += nlohmann::json(*name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    json += ':';
    json += *value;
  }
  g_strfreev(names);
  return json + "}";
}

// The bytes of an ArrayBuffer or a typed array, valid while the call runs.
std::optional<std::string_view> byte_body(JSCValue* value) {
  const void* data = nullptr;
  gsize size = 0;
  if (jsc_value_is_array_buffer(value)) {
    data = jsc_value_array_buffer_get_data(value, &size);
  } else if (jsc_value_is_typed_array(value)) {
    gsize length = 0;
    data = jsc_value_typed_array_get_data(value, &length);
    size = jsc_value_typed_array_get_size(value);
  } else {
    return std::nullopt;
  }
  if (data == nullptr) return std::string_view();  // a detached buffer
  return std::string_view(static_cast<const char*>(data), size);
}

// Missing arguments are the empty object; arguments that JSON cannot hold at all are null,
// which is no object. Nothing when reading the value itself throws (a revoked proxy, a trap
// that throws): the exception stays for the page and no call is made.
std::optional<Args> read_args(JSCContext* context, JSCValue* value) {
  using shell::ArgsForm;
  if (value == nullptr || jsc_value_is_undefined(value)) return bounded(ArgsForm::json, "{}");
  if (auto bytes = byte_body(value)) return bounded(ArgsForm::bytes, *bytes);
  if (auto json = json_of(context, value)) return bounded(ArgsForm::json, *json);
  const bool object = jsc_value_is_object(value) && !jsc_value_is_array(value) && !jsc_value_is_function(value);
  if (jsc_context_get_exception(context)) return std::nullopt;
  if (!object) return bounded(ArgsForm::json, "null");
  auto members = members_json(context, value);
  if (!members) return std::nullopt;
  return bounded(ArgsForm::json, *members);
}

// The command name as UTF-8, converted once as String(name) does, whatever its type. The text
// goes by its JSON form, which keeps a lone surrogate as an escape that becomes U+FFFD; the
// engine's own conversion to UTF-8 would end the text there. Nothing when the page's own
// conversion throws; the page then gets that exception.
std::optional<std::string> command_name(Bridge& bridge, JSCContext* context, JSCValue* value) {
  if (!bridge.to_text) {
    bridge.own_context = GObjectRef<JSCContext>::adopt(
        jsc_context_new_with_virtual_machine(jsc_context_get_virtual_machine(context)));
    bridge.to_text =
        GObjectRef<JSCValue>::adopt(jsc_context_evaluate(bridge.own_context.get(), "(value) => String(value)", -1));
  }
  JSCContext* own = bridge.own_context.get();
  auto text = GObjectRef<JSCValue>::adopt(
      jsc_value_function_call(bridge.to_text.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
  if (JSCException* thrown = jsc_context_get_exception(own)) {
    jsc_context_throw_exception(context, thrown);  // the page's own exception, as it threw it
    jsc_context_clear_exception(own);
    return std::nullopt;
  }
  if (!text || !jsc_value_is_string(text.get())) return std::nullopt;
  auto json = json_of(own, text.get());
  if (!json || json->size() < 2) return std::nullopt;
  // Without escapes the text between the quotes is the name itself.
  if (json->find('\\') == std::string::npos) return json->substr(1, json->size() - 2);
  shell::replace_lone_surrogate_escapes(*json);
  auto name = nlohmann::json::parse(*json, nullptr, false);
  if (!name.is_string()) return std::nullopt;
  return name.get<std::string>();
}

// Calls a promise's resolve or reject function with one value.
void settle_with(JSCValue* function, JSCValue* value) {
  GObjectRef<JSCValue>::adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
}

JSCValue* rejected_promise(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  auto reason = GObjectRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes));
  g_bytes_unref(bytes);
  return jsc_value_new_promise(
      context, [](JSCValue*, JSCValue* reject, gpointer data) { settle_with(reject, static_cast<JSCValue*>(data)); },
      reason.get());
}

void settle(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  auto reply = GObjectRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  g_clear_error(&error);
  JSCContext* context = jsc_value_get_context(pending->resolve.get());
  auto answer = reply ? shell::decode_reply(webkit_user_message_get_parameters(reply.get())) : std::nullopt;
  GObjectRef<JSCValue> value;
  if (answer && answer->json != "null") {
    value = GObjectRef<JSCValue>::adopt(jsc_value_new_from_json(context, std::string(answer->json).c_str()));
  }
  if (!value) {
    // The answer null, or none from the window, or none readable; the last two fail with null.
    jsc_context_clear_exception(context);
    value = GObjectRef<JSCValue>::adopt(jsc_value_new_null(context));
  }
  settle_with(answer && answer->ok ? pending->resolve.get() : pending->reject.get(), value.get());
}

// window.vantoma.invoke(command, args): a promise of the window's answer.
JSCValue* invoke(GPtrArray* arguments, gpointer data) {
  const auto& invoker = *static_cast<const Invoker*>(data);
  JSCContext* context = jsc_context_get_current();
  GObjectRef<JSCValue> name_value;
  if (arguments->len > 0) {
    name_value = GObjectRef<JSCValue>::retain(static_cast<JSCValue*>(arguments->pdata[0]));
  } else {
    name_value = GObjectRef<JSCValue>::adopt(jsc_value_new_undefined(context));
  }
  auto command = command_name(invoker.bridge, context, name_value.get());
  if (!command) return nullptr;

  // Only the document this function was made for, while it is the page's current top-level
  // document, may call. A name longer than any command a grant could allow is refused here,
  // where building its text costs only the page's own process.
  auto frame = GObjectRef<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(
      const_cast<GWeakRef*>(&invoker.main_frame))));
  WebKitWebPage* page = webkit_web_extension_get_page(invoker.bridge.extension, invoker.page_id);
  GObjectRef<JSCContext> current;
  if (frame) {
    current = GObjectRef<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame.get(), webkit_script_world_get_default()));
  }
  if (!page || current.get() != context || command->size() > invoker.bridge.longest_command) {
    return rejected_promise(context, shell::access_denied_text(*command));
  }

  auto args = read_args(context, arguments->len > 1 ? static_cast<JSCValue*>(arguments->pdata[1]) : nullptr);
  if (!args) return nullptr;  // the page gets the exception its arguments threw; nothing is sent
  auto pending = std::make_unique<PendingCall>();
  JSCValue* promise = jsc_value_new_promise(
      context,
      [](JSCValue* resolve, JSCValue* reject, gpointer data) {
        auto* waiting = static_cast<PendingCall*>(data);
        waiting->resolve = GObjectRef<JSCValue>::retain(resolve);
        waiting->reject = GObjectRef<JSCValue>::retain(reject);
      },
      pending.get());
  if (!pending->resolve) {
    // No promise could be made; whatever went wrong is the page's to see.
    if (promise) g_object_unref(promise);
    return nullptr;
  }
  shell::BridgeCall call{invoker.bridge.key, webkit_frame_is_main_frame(frame.get()) != FALSE, invoker.document,
                         *command, args->form, args->body, args->size};
  WebKitUserMessage* message = webkit_user_message_new(shell::kBridgeCallMessage, shell::encode_call(call));
  webkit_web_page_send_message_to_view(page, message, nullptr, settle, pending.release());
  return promise;
}

// Runs for every new global object of every frame, before any of its scripts.
void define_page_object(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  auto& bridge = *static_cast<Bridge*>(data);
  auto context = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto function = GObjectRef<JSCValue>::adopt(jsc_value_new_function_variadic(
      context.get(), "invoke", G_CALLBACK(invoke), new Invoker(bridge, page, frame),
      [](gpointer invoker) { delete static_cast<Invoker*>(invoker); }, JSC_TYPE_VALUE));
  auto object = GObjectRef<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
  jsc_value_object_set_property(object.get(), "invoke", function.get());
  jsc_context_set_value(context.get(), "vantoma", object.get());
}

}  // namespace

// The window checks this before it lets WebKit load the module.
extern "C" G_MODULE_EXPORT const char* vantoma_page_bridge_protocol() { return shell::kBridgeProtocol; }

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                            GVariant* data) {
  auto start = shell::decode_start_data(data);
  if (!start) return;  // not started by our window: define nothing
  // Lives as long as the process.
  auto* bridge = new Bridge{extension, std::move(start->key), start->longest_command, {}, {}};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(define_page_object),
                   bridge);
}
