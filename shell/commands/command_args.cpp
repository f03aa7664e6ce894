/*
 * Builds the typed readers of command arguments and the rejection texts they fail with.
 * `take_string` and `take_bool` go through `member`, which finds the key in the JSON arguments or
 * fails with a text naming the key and the command; a value of the wrong type is then described by
 * `describe_json_value`, which quotes strings with `debug_quoted` and writes floats with
 * `float_text`. `take_window` and `state_not_managed` read no argument at all: the key only names
 * what is missing in the text.
 */
#include "shell/commands/command_args.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <variant>

namespace shell {
namespace {

// Joins the parts in order; an empty list gives the empty string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
}

// Every argument error shares this prefix; for key "path" of command "open" it reads "invalid args
// `path` for command `open`: " and then the reason.
std::string args_error(const CommandCall& call, std::string_view key, std::string_view reason) {
  return cat({"invalid args `", key, "` for command `", call.name, "`: ", reason});
}

std::string unicode_escape(unsigned char code) {
  std::array<char, 16> buffer{};
  int length = std::snprintf(buffer.data(), buffer.size(), "\\u{%x}", code);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Quotes a text with quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    // The remaining C0 controls and DEL are escaped; bytes from 0x80 up pass through unchanged,
    // apart from the C1 pair below.
    if (byte < 0x20 || byte == 0x7f) {
      out += unicode_escape(byte);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // A C1 control character, U+0080 to U+009F, in UTF-8.
      out += unicode_escape(static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += text[i];
    }
  }
  out += '"';
  return out;
}

// The shortest decimal text that reads back as the same number, never in exponent form,
// always with a decimal point.
std::string float_text(double value) {
  // With no precision given, `to_chars` writes the shortest round-trip form; fixed notation of the
  // largest doubles runs past 300 digits, which is why the buffer holds 400.
  std::array<char, 400> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(buffer.data(), end) : std::to_string(value);
  // `to_chars` writes 2.0 as "2", which becomes "2.0"; 1.5 stays "1.5".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The member `key` of the JSON arguments, or the rejection text.
std::expected<const nlohmann::json*, Error> member(const CommandCall& call, std::string_view key) {
  // A bytes payload has no members, so every key read from it fails with this text.
  const auto* json = std::get_if<nlohmann::json>(&call.args);
  if (json == nullptr) {
    return std::unexpected(Error{args_error(
        call, key, cat({"command ", call.name, " expected a value for key ", key, " but the IPC call used a bytes payload"}))});
  }
  // Arguments that are not an object, such as an array or null, fail as if the key were absent.
  if (json->is_object()) {
    auto it = json->find(key);
    if (it != json->end()) return &*it;
  }
  return std::unexpected(Error{args_error(call, key, cat({"command ", call.name, " missing required key ", key}))});
}

Error wrong_type(const CommandCall& call, std::string_view key, const nlohmann::json& value,
                 std::string_view expected) {
  return Error{args_error(call, key, cat({"invalid type: ", describe_json_value(value), ", expected ", expected}))};
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return cat({"integer `", std::to_string(value.get<std::int64_t>()), "`"});
    case Type::number_unsigned: return cat({"integer `", std::to_string(value.get<std::uint64_t>()), "`"});
    case Type::number_float: return cat({"floating point `", float_text(value.get<double>()), "`"});
    case Type::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  // A discarded value lands here and is described as "unit value".
  return "unit value";
}

std::expected<std::string, Error> take_string(const CommandCall& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return std::unexpected(found.error());
  const auto& value = **found;
  // Only a JSON string is accepted; a number or boolean is not converted.
  if (!value.is_string()) return std::unexpected(wrong_type(call, key, value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, Error> take_bool(const CommandCall& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return std::unexpected(found.error());
  const auto& value = **found;
  if (!value.is_boolean()) return std::unexpected(wrong_type(call, key, value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::shared_ptr<Window>, Error> take_window(const CommandCall& call, std::string_view key) {
  // A null window means the call came from a web view that does not belong to a window.
  if (!call.window) {
    return std::unexpected(
        Error{args_error(call, key, "the calling web view is not the web view of a window created with it")});
  }
  return call.window;
}

// Unlike the argument errors, this text has no "invalid args" prefix.
Error state_not_managed(const CommandCall& call, std::string_view key) {
  return Error{cat({"state not managed for field `", key, "` on command `", call.name,
                    "`. Register the state before using this command"})};
}

}  // namespace shell
