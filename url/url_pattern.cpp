/*
 * Compiles URL patterns and matches URLs against them. Each of eight components goes pattern text
 * → parts → regular expression and group names → Regex, kept in a Component. create(init) first
 * fills gaps from the base URL, then uses "*" for any gap left and drops a default port. Hostname
 * and pathname compile differently depending on the protocol. exec turns its input into eight
 * component strings, either from a parsed Url or through process_init in URL mode. Compiled::match
 * runs each regex in order and builds the groups, turning PCRE2's empty optional groups into
 * unmatched ones. Compiled is shared const, so copies of a UrlPattern reuse it.
 */
#include "url/url_pattern.h"

#include <algorithm>
#include <array>

#include "url/detail/canonicalize.h"
#include "url/detail/constructor_string_parser.h"
#include "url/detail/parser.h"
#include "url/detail/pattern_parser.h"
#include "url/detail/regex.h"
#include "url/url.h"

namespace url {

namespace {

using detail::EncodingCallback;
using detail::PartOptions;

// The protocol regex is tested against each of these literal scheme names to decide whether a
// pattern is special.
constexpr std::array<std::string_view, 6> kSpecialSchemes{"ftp", "file", "http", "https", "ws", "wss"};

// pattern is the regenerated pattern string, which can differ from the text given. names lists
// capture groups in regex order, and empty_means_unmatched is indexed the same way.
struct Component {
  std::string pattern;
  detail::Regex regex;
  std::vector<std::string> names;
  // Per group: ECMAScript leaves an optional group that would match the empty
  // string unmatched, where PCRE2 reports it matched empty.
  std::vector<bool> empty_means_unmatched;
  // True when any part is a custom regular expression, such as "(\d+)".
  bool has_regexp_groups = false;
};

// Only pathname_options and default_options honour ignore_case; hostname_options always compares
// case-sensitively.
PartOptions default_options(bool ignore_case = false) { return {"", "", ignore_case}; }
PartOptions hostname_options() { return {".", "", false}; }
PartOptions pathname_options(bool ignore_case) { return {"/", "/", ignore_case}; }

// "To compile a component given a string input, an encoding callback, and options."
std::expected<Component, Error> compile_component(std::string_view input, const EncodingCallback& encode,
                                                  const PartOptions& options) {
  // Fixed text in the pattern is passed through encode while parsing, so literals end up in the
  // canonical form that matched inputs have.
  auto parts = detail::parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto [regexp, names] = detail::generate_regexp_and_names(*parts, options);
  auto regex = detail::Regex::create(regexp, options.ignore_case);
  if (!regex) return std::unexpected(regex.error());
  const bool has_regexp_groups =
      std::ranges::any_of(*parts, [](const detail::Part& part) { return part.type == detail::PartType::regexp; });
  // One flag per part that is not fixed text, in part order, which lines up with names and with
  // the regex groups for component_result.
  std::vector<bool> empty_means_unmatched;
  for (const detail::Part& part : *parts) {
    if (part.type == detail::PartType::fixed_text) continue;
    // Only an unaffixed optional part is flagged. In "{:x}?" the group may match empty and
    // ECMAScript would call it unmatched; in "/:x?" the "/" prefix sits inside the optional
    // section, so the flag is not needed.
    empty_means_unmatched.push_back(part.modifier == detail::PartModifier::optional && part.prefix.empty() &&
                                    part.suffix.empty());
  }
  return Component{detail::generate_pattern_string(*parts, options), std::move(*regex), std::move(names),
                   std::move(empty_means_unmatched), has_regexp_groups};
}

// Matches regexes rather than comparing text, so "http{s}?" counts as special because it matches
// "http".
bool matches_special_scheme(const Component& protocol) {
  return std::ranges::any_of(kSpecialSchemes, [&](std::string_view scheme) { return protocol.regex.match(scheme).has_value(); });
}

// Given to parse_constructor_string as its special-scheme test. A protocol pattern that fails to
// compile turns into an Error there.
std::expected<bool, Error> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern) {
  auto component = compile_component(protocol_pattern, detail::canonicalize_protocol, default_options());
  if (!component) return std::unexpected(component.error());
  return matches_special_scheme(*component);
}

// Looks for a "[" at the start, either bare or after "{" or "\"; "[::1]" and "{[::1]}" select the
// IPv6 canonicalizer.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

enum class InitType { pattern, url };

// For patterns, base URL text is escaped so characters such as "*", ":" or "?" from the base stay
// literal rather than becoming pattern syntax.
std::string process_base_url_string(std::string_view input, InitType type) {
  return type == InitType::pattern ? detail::escape_pattern_string(input) : std::string(input);
}

// In pattern text an escaped "\/" or a group "{/" also starts with "/", so "{/foo}" is absolute;
// URL input accepts only a bare "/".
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url || input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

using Processed = std::expected<std::string, Error>;

// Patterns are left raw because compile_component canonicalizes their fixed text. URLs with an
// absent, empty or special protocol get hierarchical path canonicalization, and all others get
// opaque canonicalization.
Processed process_pathname_for_init(const std::string& value, const std::optional<std::string>& protocol, InitType type) {
  if (type == InitType::pattern) return value;
  if (!protocol || protocol->empty() || detail::is_special_scheme(*protocol)) return detail::canonicalize_pathname(value);
  return detail::canonicalize_opaque_pathname(value);
}

// "To process a URLPatternInit given a URLPatternInit init, a string type, and the default values."
std::expected<UrlPatternInit, Error> process_init(const UrlPatternInit& init, InitType type, UrlPatternInit result) {
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return std::unexpected(Error{"invalid base URL \"" + *init.base_url + "\""});
    base_url = std::move(*parsed);
    const detail::UrlRecord& base = base_url->record();
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme, type);
    // Username and password are inherited only for URL input, never for patterns; the password
    // additionally requires no username in the init.
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(base.username, type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(base.password, type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(base.host.value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      // A port is digits only, so it is used unescaped in both modes; an absent base port gives
      // "".
      result.port = base.port ? std::to_string(*base.port) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(detail::serialize_path(base), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query.value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(base.fragment.value_or(std::string()), type);
    }
  }
  // On failure the target keeps its previous value and the error is returned for the caller to
  // propagate.
  const auto apply = [&](std::optional<std::string>& target, Processed processed) -> std::expected<void, Error> {
    if (!processed) return std::unexpected(processed.error());
    target = std::move(*processed);
    return {};
  };
  const auto stripped = [](const std::string& value, char c, bool leading) {
    if (leading) return (!value.empty() && value.front() == c) ? value.substr(1) : value;
    return (!value.empty() && value.back() == c) ? value.substr(0, value.size() - 1) : value;
  };
  const bool canonical = type == InitType::url;
  std::expected<void, Error> status;
  if (init.protocol) {
    const std::string value = stripped(*init.protocol, ':', false);
    status = apply(result.protocol, canonical ? detail::canonicalize_protocol(value) : Processed(value));
    if (!status) return std::unexpected(status.error());
  }
  if (init.username) {
    status = apply(result.username, canonical ? detail::canonicalize_username(*init.username) : Processed(*init.username));
    if (!status) return std::unexpected(status.error());
  }
  if (init.password) {
    status = apply(result.password, canonical ? detail::canonicalize_password(*init.password) : Processed(*init.password));
    if (!status) return std::unexpected(status.error());
  }
  if (init.hostname) {
    status = apply(result.hostname, canonical ? detail::canonicalize_hostname(*init.hostname) : Processed(*init.hostname));
    if (!status) return std::unexpected(status.error());
  }
  if (init.port) {
    // result.protocol is already final here, whether from the init or the base, so
    // canonicalize_port sees the right scheme; protocol must therefore be processed before port.
    status = apply(result.port, canonical ? detail::canonicalize_port(*init.port, result.protocol) : Processed(*init.port));
    if (!status) return std::unexpected(status.error());
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname is resolved against the base path's directory: base "/a/b" and pathname
    // "c" give "/a/c". If the base path has no "/", the pathname stays as given.
    if (base_url && !base_url->record().has_opaque_path && !is_absolute_pathname(pathname, type)) {
      const std::string base_path = process_base_url_string(detail::serialize_path(base_url->record()), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    status = apply(result.pathname, process_pathname_for_init(pathname, result.protocol, type));
    if (!status) return std::unexpected(status.error());
  }
  if (init.search) {
    const std::string value = stripped(*init.search, '?', true);
    status = apply(result.search, canonical ? detail::canonicalize_search(value) : Processed(value));
    if (!status) return std::unexpected(status.error());
  }
  if (init.hash) {
    const std::string value = stripped(*init.hash, '#', true);
    status = apply(result.hash, canonical ? detail::canonicalize_hash(value) : Processed(value));
    if (!status) return std::unexpected(status.error());
  }
  return result;
}

// Pairs names with groups up to the shorter of the two lists; groups is taken by value so its
// strings can be moved into the result.
UrlPatternComponentResult component_result(const Component& component, const std::string& input,
                                           std::vector<std::optional<std::string>> groups) {
  UrlPatternComponentResult result{input, {}};
  for (std::size_t i = 0; i < component.names.size() && i < groups.size(); ++i) {
    // Undoes PCRE2's "matched empty" for flagged groups, so such a group reports nullopt as
    // ECMAScript would.
    if (component.empty_means_unmatched[i] && groups[i] && groups[i]->empty()) groups[i].reset();
    result.groups.emplace_back(component.names[i], std::move(groups[i]));
  }
  return result;
}

// The eight strings matched by Compiled::match, one per component, in the same order as its
// fields.
struct ComponentInputs {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

}  // namespace

struct UrlPattern::Compiled {
  Component protocol;
  Component username;
  Component password;
  Component hostname;
  Component port;
  Component pathname;
  Component search;
  Component hash;

  std::optional<UrlPatternResult> match(const ComponentInputs& in) const;
};

std::optional<UrlPatternResult> UrlPattern::Compiled::match(const ComponentInputs& in) const {
  // Components are tested in a fixed order and the first failure returns nullopt; result groups
  // are built only once all eight have matched.
  auto protocol_groups = protocol.regex.match(in.protocol);
  if (!protocol_groups) return std::nullopt;
  auto username_groups = username.regex.match(in.username);
  if (!username_groups) return std::nullopt;
  auto password_groups = password.regex.match(in.password);
  if (!password_groups) return std::nullopt;
  auto hostname_groups = hostname.regex.match(in.hostname);
  if (!hostname_groups) return std::nullopt;
  auto port_groups = port.regex.match(in.port);
  if (!port_groups) return std::nullopt;
  auto pathname_groups = pathname.regex.match(in.pathname);
  if (!pathname_groups) return std::nullopt;
  auto search_groups = search.regex.match(in.search);
  if (!search_groups) return std::nullopt;
  auto hash_groups = hash.regex.match(in.hash);
  if (!hash_groups) return std::nullopt;
  return UrlPatternResult{
      component_result(protocol, in.protocol, std::move(*protocol_groups)),
      component_result(username, in.username, std::move(*username_groups)),
      component_result(password, in.password, std::move(*password_groups)),
      component_result(hostname, in.hostname, std::move(*hostname_groups)),
      component_result(port, in.port, std::move(*port_groups)),
      component_result(pathname, in.pathname, std::move(*pathname_groups)),
      component_result(search, in.search, std::move(*search_groups)),
      component_result(hash, in.hash, std::move(*hash_groups)),
  };
}

// "To create a URL pattern given a URLPatternCompatible input, a string baseURL, and URLPatternOptions options",
// from the point where input is a URLPatternInit.
std::expected<UrlPattern, Error> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  // Defaults are all nullopt, so every component that is neither given nor inherited becomes "*"
  // below.
  auto processed = process_init(init, InitType::pattern, {});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* component : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
    if (!*component) *component = "*";
  }
  // Compares the literal protocol text, so "https" with port "443" gets port "", matching the
  // empty port of a URL that uses its default. A pattern such as "http{s}?" keeps its port.
  if (detail::is_special_scheme(*p.protocol)) {
    const auto port = detail::default_port(*p.protocol);
    if (port && *p.port == std::to_string(*port)) p.port = "";
  }
  // Applied only to search, hash and an opaque pathname; protocol, username, password, hostname
  // and port always compile case-sensitively.
  const PartOptions compile_options = default_options(options.ignore_case);
  auto protocol = compile_component(*p.protocol, detail::canonicalize_protocol, default_options());
  if (!protocol) return std::unexpected(protocol.error());
  auto username = compile_component(*p.username, detail::canonicalize_username, default_options());
  if (!username) return std::unexpected(username.error());
  auto password = compile_component(*p.password, detail::canonicalize_password, default_options());
  if (!password) return std::unexpected(password.error());
  const EncodingCallback hostname_callback =
      is_ipv6_hostname_pattern(*p.hostname) ? EncodingCallback(detail::canonicalize_ipv6_hostname)
                                            : EncodingCallback(detail::canonicalize_hostname);
  auto hostname = compile_component(*p.hostname, hostname_callback, hostname_options());
  if (!hostname) return std::unexpected(hostname.error());
  // No protocol is passed, so the port is not compared with a default port while compiling.
  auto port = compile_component(
      *p.port, [](std::string_view value) { return detail::canonicalize_port(value, std::nullopt); }, default_options());
  if (!port) return std::unexpected(port.error());
  // Uses the compiled protocol regex, so any protocol pattern that can match a special scheme gets
  // "/"-delimited pathname segments.
  auto pathname = matches_special_scheme(*protocol)
                      ? compile_component(*p.pathname, detail::canonicalize_pathname, pathname_options(options.ignore_case))
                      : compile_component(*p.pathname, detail::canonicalize_opaque_pathname, compile_options);
  if (!pathname) return std::unexpected(pathname.error());
  auto search = compile_component(*p.search, detail::canonicalize_search, compile_options);
  if (!search) return std::unexpected(search.error());
  auto hash = compile_component(*p.hash, detail::canonicalize_hash, compile_options);
  if (!hash) return std::unexpected(hash.error());
  return UrlPattern(std::make_shared<const Compiled>(Compiled{
      std::move(*protocol), std::move(*username), std::move(*password), std::move(*hostname), std::move(*port),
      std::move(*pathname), std::move(*search), std::move(*hash)}));
}

std::expected<UrlPattern, Error> UrlPattern::create(std::string_view pattern, std::optional<std::string_view> base_url,
                                                    UrlPatternOptions options) {
  // Protocol patterns met during parsing are compiled on the spot to decide whether the
  // special-scheme rules apply.
  auto init = detail::parse_constructor_string(pattern, protocol_pattern_matches_special_scheme);
  if (!init) return std::unexpected(init.error());
  if (!base_url && !init->protocol) {
    return std::unexpected(Error{"URL pattern \"" + std::string(pattern) + "\" is relative and has no base URL"});
  }
  // Attaches the base only after the relative check, so process_init resolves missing components
  // against it.
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  return exec(input, base_url).has_value();
}

// "To perform a match given a URLPattern urlPattern, a URLPatternInput input, and an optional string baseURLString."
std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input, std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  // An invalid base URL or input yields nullopt like a mismatch; exec never reports why.
  if (base_url) {
    auto parsed = Url::parse(*base_url);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  }
  const auto url = Url::parse(input, base ? &*base : nullptr);
  if (!url) return std::nullopt;
  const detail::UrlRecord& r = url->record();
  // Absent host, port, query and fragment become "", and the path is serialized in full, so each
  // component regex sees a string.
  return compiled_->match({r.scheme, r.username, r.password, r.host.value_or(std::string()),
                           r.port ? std::to_string(*r.port) : std::string(), detail::serialize_path(r),
                           r.query.value_or(std::string()), r.fragment.value_or(std::string())});
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  // Every component starts as "", so after process_init each field below holds a value and the
  // dereferences are valid.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = process_init(input, InitType::url, empty);
  if (!processed) return std::nullopt;
  const UrlPatternInit& p = *processed;
  return compiled_->match({*p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname, *p.search, *p.hash});
}

const std::string& UrlPattern::protocol() const { return compiled_->protocol.pattern; }
const std::string& UrlPattern::username() const { return compiled_->username.pattern; }
const std::string& UrlPattern::password() const { return compiled_->password.pattern; }
const std::string& UrlPattern::hostname() const { return compiled_->hostname.pattern; }
const std::string& UrlPattern::port() const { return compiled_->port.pattern; }
const std::string& UrlPattern::pathname() const { return compiled_->pathname.pattern; }
const std::string& UrlPattern::search() const { return compiled_->search.pattern; }
const std::string& UrlPattern::hash() const { return compiled_->hash.pattern; }

bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *compiled_;
  return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups ||
         c.hostname.has_regexp_groups || c.port.has_regexp_groups || c.pathname.has_regexp_groups ||
         c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

std::expected<UrlPattern, Error> compile_remote_pattern(std::string_view constructor_string) {
  auto init = detail::parse_constructor_string(constructor_string, protocol_pattern_matches_special_scheme);
  if (!init) return std::unexpected(init.error());
  // Unlike create, there is no base URL to fall back on, so a pattern without a protocol is
  // rejected.
  if (!init->protocol) {
    return std::unexpected(Error{"URL pattern \"" + std::string(constructor_string) + "\" is relative and has no base URL"});
  }
  // A remote page pattern that names no query, fragment or path matches any of them.
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  return UrlPattern::create(*init);
}

}  // namespace url
