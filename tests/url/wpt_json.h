#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace url_test {

// The web-platform-tests data holds lone UTF-16 surrogates in \u escapes. A
// browser turns them into U+FFFD before the URL code sees them; so do we,
// because the JSON library rejects them.
inline std::string replace_lone_surrogates(const std::string& text) {
  const auto hex4 = [&](std::size_t at) -> std::optional<unsigned> {
    if (at + 4 > text.size()) return std::nullopt;
    try {
      return static_cast<unsigned>(std::stoul(text.substr(at, 4), nullptr, 16));
    } catch (...) {
      return std::nullopt;
    }
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const auto unit = hex4(i + 2);
    if (!unit) {
      out.push_back(text[i]);
      continue;
    }
    if (*unit >= 0xD800 && *unit <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
      const auto low = hex4(i + 8);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
        continue;
      }
    }
    if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 5;
  }
  return out;
}

inline std::optional<nlohmann::json> load_wpt_json(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream contents;
  contents << file.rdbuf();
  try {
    return nlohmann::json::parse(replace_lone_surrogates(contents.str()));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The runners' one argument: a data file holding a JSON array. Says what is wrong on stderr.
inline std::optional<nlohmann::json> load_suite_from_arguments(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA.json\n", argv[0]);
    return std::nullopt;
  }
  auto data = load_wpt_json(argv[1]);
  if (!data || !data->is_array()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return std::nullopt;
  }
  return data;
}

}  // namespace url_test
