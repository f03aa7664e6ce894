/*
 * Converts bridge calls, replies and start data to and from GVariant tuples whose types are fixed
 * by the three type strings. Encoders build floating tuples from the struct fields in declaration
 * order. Decoders check the whole tuple type first and then read each child by index, so an
 * encoder, its decoder and the type string must agree on field order. Decoded texts and byte
 * arrays are views into the received tuple's data, except the start key, which is copied.
 */
#include "shell/bridge/bridge_protocol.h"

namespace shell {
namespace {

// The command name goes as bytes: a text in a GVariant would end at a NUL character.
constexpr char kCallType[] = "(sbsayyayt)";
constexpr char kReplyType[] = "(bs)";
constexpr char kStartType[] = "(st)";

// GVariant texts must be valid UTF-8; a sender's text that is not is mended, not refused.
GVariant* text(std::string_view value) {
  // take_string hands the newly allocated copy to the GVariant, which frees it.
  if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
    return g_variant_new_take_string(g_strndup(value.data(), value.size()));
  }
  return g_variant_new_take_string(g_utf8_make_valid(value.data(), static_cast<gssize>(value.size())));
}

GVariant* bytes(std::string_view value) {
  // The bytes are copied into the variant, so value need not outlive it.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

bool has_type(GVariant* value, const char* type) {
  // A null variant counts as the wrong form.
  return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE(type));
}

std::string_view text_of(GVariant* tuple, gsize index) {
  GVariant* child = g_variant_get_child_value(tuple, index);
  gsize length = 0;
  const char* data = g_variant_get_string(child, &length);
  g_variant_unref(child);  // the tuple keeps the data
  return {data, length};
}

std::string_view bytes_of(GVariant* tuple, gsize index) {
  GVariant* child = g_variant_get_child_value(tuple, index);
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(child, &size, 1);
  // As in text_of, the view stays valid for as long as the tuple lives.
  g_variant_unref(child);
  return {static_cast<const char*>(data), size};
}

}  // namespace

GVariant* encode_call(const BridgeCall& call) {
  // The order must match kCallType: s, b, s, ay, y, ay, t.
  GVariant* fields[] = {
      text(call.key),
      g_variant_new_boolean(call.main_frame),
      text(call.document),
      bytes(call.command),
      g_variant_new_byte(static_cast<guchar>(call.form)),
      bytes(call.body),
      g_variant_new_uint64(call.body_size),
  };
  // The tuple takes over the floating children, so none of them needs freeing here.
  return g_variant_new_tuple(fields, G_N_ELEMENTS(fields));
}

std::optional<BridgeCall> decode_call(GVariant* parameters) {
  if (!has_type(parameters, kCallType)) return std::nullopt;
  BridgeCall call;
  call.key = text_of(parameters, 0);
  GVariant* child = g_variant_get_child_value(parameters, 1);
  call.main_frame = g_variant_get_boolean(child);
  g_variant_unref(child);
  call.document = text_of(parameters, 2);
  call.command = bytes_of(parameters, 3);
  child = g_variant_get_child_value(parameters, 4);
  const guchar form = g_variant_get_byte(child);
  g_variant_unref(child);
  // A form byte past the last ArgsForm value, such as 2, makes the whole call undecodable, so no
  // unknown form reaches the caller.
  if (form > static_cast<guchar>(ArgsForm::bytes)) return std::nullopt;
  call.form = static_cast<ArgsForm>(form);
  call.body = bytes_of(parameters, 5);
  child = g_variant_get_child_value(parameters, 6);
  call.body_size = g_variant_get_uint64(child);
  g_variant_unref(child);
  return call;
}

GVariant* encode_reply(const BridgeReply& reply) {
  GVariant* fields[] = {g_variant_new_boolean(reply.ok), text(reply.json)};
  return g_variant_new_tuple(fields, G_N_ELEMENTS(fields));
}

std::optional<BridgeReply> decode_reply(GVariant* parameters) {
  if (!has_type(parameters, kReplyType)) return std::nullopt;
  GVariant* ok = g_variant_get_child_value(parameters, 0);
  // Comparing with FALSE turns the gboolean into a bool.
  BridgeReply reply{g_variant_get_boolean(ok) != FALSE, text_of(parameters, 1)};
  g_variant_unref(ok);
  return reply;
}

GVariant* encode_start_data(const BridgeStart& start) {
  GVariant* fields[] = {text(start.key), g_variant_new_uint64(start.longest_command)};
  return g_variant_new_tuple(fields, G_N_ELEMENTS(fields));
}

std::optional<BridgeStart> decode_start_data(GVariant* data) {
  if (!has_type(data, kStartType)) return std::nullopt;
  GVariant* longest = g_variant_get_child_value(data, 1);
  // The key is copied into the struct's own string, so the start data may be freed afterwards.
  BridgeStart start{std::string(text_of(data, 0)), g_variant_get_uint64(longest)};
  g_variant_unref(longest);
  return start;
}

}  // namespace shell
