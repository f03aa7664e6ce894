#include "shell/assets/content_security_policy.h"

#include <array>
#include <utility>
#include <vector>

#include "shell/base/random.h"

namespace shell {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> values;
};

bool is_ascii_whitespace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::vector<std::string> split_on_ascii_whitespace(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_whitespace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_ascii_whitespace(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

// CSP "parse a serialized CSP":
// "For each token returned by strictly splitting serialized on the U+003B SEMICOLON
//  character (;): Strip leading and trailing ASCII whitespace from token. If token is an
//  empty string, continue. Let directive name be the result of collecting a sequence of code
//  points from token which are not ASCII whitespace. Set directive name to be the result of
//  running ASCII lowercase on directive name. If policy's directive set contains a directive
//  whose name is directive name, continue. Let directive value be the result of splitting
//  token on ASCII whitespace. Append directive to policy's directive set."
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> tokens = split_on_ascii_whitespace(policy.substr(start, end - start));
    start = end + 1;
    if (tokens.empty()) continue;
    std::string name = std::move(tokens.front());
    for (char& c : name) c = ascii_lower(c);
    bool seen = false;
    for (const Directive& d : directives) seen = seen || d.name == name;
    if (seen) continue;
    tokens.erase(tokens.begin());
    directives.push_back({std::move(name), std::move(tokens)});
  }
  return directives;
}

std::string serialize_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& value : d.values) {
      out += ' ';
      out += value;
    }
  }
  return out;
}

// The directive of that name, appended empty when the policy lacks it.
Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& d : directives) {
    if (d.name == name) return d;
  }
  return directives.emplace_back(Directive{std::string(name), {}});
}

void add_self(Directive& directive) {
  for (const std::string& value : directive.values) {
    if (equals_ignoring_ascii_case(value, "'self'")) return;
  }
  directive.values.emplace_back("'self'");
}

void add_hashes(Directive& directive, std::span<const CspHash> hashes, CspHash::Kind kind) {
  for (const CspHash& hash : hashes) {
    if (hash.kind == kind) directive.values.push_back(hash.source);
  }
}

// Replaces each placeholder with its own nonce and returns the nonces in page order.
std::expected<std::vector<std::uint64_t>, Error> fill_style_nonces(std::string& page,
                                                                    RandomSource& random) {
  std::vector<std::uint64_t> nonces;
  std::size_t at = 0;
  while ((at = page.find(style_nonce_placeholder, at)) != std::string::npos) {
    const auto nonce = random.next();
    if (!nonce) return std::unexpected(nonce.error());
    const std::string text = std::to_string(*nonce);
    page.replace(at, style_nonce_placeholder.size(), text);
    at += text.size();
    nonces.push_back(*nonce);
  }
  return nonces;
}

}  // namespace

std::expected<std::uint64_t, Error> SystemRandom::next() {
  std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
  if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

std::expected<ServedPage, Error> serve_html(std::string page, std::string_view policy,
                                            std::span<const CspHash> hashes,
                                            RandomSource& random) {
  auto nonces = fill_style_nonces(page, random);
  if (!nonces) return std::unexpected(nonces.error());

  std::vector<Directive> directives = parse_policy(policy);

  // Each reference lives only until the next directive may be appended.
  {
    Directive& style_src = directive_named(directives, "style-src");
    add_self(style_src);
    for (const std::uint64_t nonce : *nonces) {
      style_src.values.push_back("'nonce-" + std::to_string(nonce) + "'");
    }
    add_hashes(style_src, hashes, CspHash::Kind::style);
  }
  {
    Directive& script_src = directive_named(directives, "script-src");
    add_self(script_src);
    add_hashes(script_src, hashes, CspHash::Kind::script);
  }

  return ServedPage{std::move(page), serialize_policy(directives)};
}

}  // namespace shell
