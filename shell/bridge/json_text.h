#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// JSON text as the web engine writes it. Its JSON.stringify keeps a lone UTF-16 surrogate of a
// page's text as a "\udXXX" escape, which strict JSON readers refuse. Each such escape is
// replaced, in place, by "\ufffd" (the replacement character); escaped pairs stay as they are.
void replace_lone_surrogate_escapes(std::string& json);

// How deeply arrays and objects nest in a JSON text, counted up to `limit + 1` at most, so that
// a caller can refuse deep texts before a recursive reader sees them.
[[nodiscard]] std::size_t json_nesting_depth(std::string_view json, std::size_t limit);

}  // namespace shell
