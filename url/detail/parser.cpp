/*
 * Implements the URL parsing state machine, scheme lookups and URL serialization. basic_parse
 * turns UTF-8 input into code points (trimming C0 controls and spaces at both ends, then dropping
 * tabs and newlines) and hands them to a Parser that writes into a UrlRecord. Parser::run feeds
 * one code point at a time to the member for the current state. That member may switch state_,
 * move pointer_ back so a code point is read again, or end the run with done or an error. buffer_
 * and path_buffer_ carry text across calls. basic_parse_override runs the same machine on an
 * existing record with no base and no trimming, and several states stop early with done.
 */
#include "url/detail/parser.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "url/detail/host.h"
#include "url/detail/percent_encoding.h"
#include "url/detail/unicode.h"

namespace url::detail {

namespace {

// Sentinel that at() returns for any position outside the input; it lies above the Unicode range.
constexpr char32_t kEof = 0xFFFFFFFF;

// Pairs a special scheme with its default port; "file" is special but has no default port.
struct SchemePort {
  std::string_view scheme;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SchemePort, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Covers every code point from 0 to 0x20 inclusive; preprocess uses it to trim both ends of the
// input.
bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

// Code-point form, used on raw input and on buffer_; both "C:" and "c|" match.
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Byte form for already-encoded path segments; only the first byte is tested as a letter.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// Only the ':' spelling counts, so "C|" is a drive letter but not a normalized one.
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Matches "." or "%2e" in either case, e.g. "%2E".
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_lowercase(s) == "%2e"; }

// Only lengths 2, 4 and 6 can match, so other segments skip the lowercase copy; "%2E." lowers to
// "%2e." and counts.
bool is_double_dot_segment(std::string_view s) {
  if (s.size() != 2 && s.size() != 4 && s.size() != 6) return false;
  const std::string lower = ascii_lowercase(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A file path made of a single drive letter such as ["C:"] is kept. Otherwise the last segment is
// dropped, and an empty path stays empty.
void shorten_path(UrlRecord& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

bool includes_credentials(const UrlRecord& url) { return !url.username.empty() || !url.password.empty(); }

std::unexpected<Error> failure(std::string text) { return std::unexpected(Error{std::move(text)}); }

// The state machine of the basic URL parser, one member per state.
class Parser {
 public:
  // url is held by reference and must outlive the parser; base may be null. The state starts at
  // the override when one is given, otherwise at scheme_start.
  Parser(std::u32string input, const UrlRecord* base, UrlRecord& url, std::optional<State> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        state_override_(state_override),
        state_(state_override.value_or(State::scheme_start)) {}

  std::expected<void, Error> run();

 private:
  // next lets run advance pointer_; done ends the run successfully and leaves the rest of the
  // input unread.
  enum class Step { next, done };
  using Result = std::expected<Step, Error>;

  // Negative or past-the-end indexes give kEof, so a pointer_ that was rewound to -1 reads safely.
  char32_t at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size()) ? input_[static_cast<std::size_t>(i)] : kEof;
  }
  // Code points after the current one; empty when pointer_ is at or past the last code point.
  std::u32string_view remaining() const {
    const auto start = static_cast<std::size_t>(pointer_ + 1);
    return start < input_.size() ? std::u32string_view(input_).substr(start) : std::u32string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme); }

  Result scheme_start(char32_t c);
  Result scheme(char32_t c);
  Result no_scheme(char32_t c);
  Result special_relative_or_authority(char32_t c);
  Result path_or_authority(char32_t c);
  Result relative(char32_t c);
  Result relative_slash(char32_t c);
  Result special_authority_slashes(char32_t c);
  Result special_authority_ignore_slashes(char32_t c);
  Result authority(char32_t c);
  Result host(char32_t c);
  Result port(char32_t c);
  Result file(char32_t c);
  Result file_slash(char32_t c);
  Result file_host(char32_t c);
  Result path_start(char32_t c);
  Result path(char32_t c);
  Result opaque_path(char32_t c);
  Result query(char32_t c);
  Result fragment(char32_t c);

  // Code points after preprocessing; pointer_ indexes into it.
  std::u32string input_;
  const UrlRecord* base_;
  UrlRecord& url_;
  std::optional<State> state_override_;
  State state_;
  std::ptrdiff_t pointer_ = 0;
  // Shared scratch for the scheme, authority, host, port, file host and query states; each clears
  // it when it hands off.
  std::u32string buffer_;
  // Holds the current path segment, already percent-encoded; file_host seeds it with a drive
  // letter.
  std::string path_buffer_;
  // Set by the first '@' in the authority; later '@'s mean the earlier ones were userinfo text.
  bool at_sign_seen_ = false;
  // Tracks an open '[' so colons inside an IPv6 literal are not taken as the port separator.
  bool inside_brackets_ = false;
  // Set by the first ':' in userinfo; it stays set across later '@'s, so further colons land in
  // the password.
  bool password_token_seen_ = false;
};

// EOF is handed to a state exactly once at pointer_ == size, unless that state rewinds pointer_.
// After a rewind, the ++ below brings pointer_ back, so the same code point (EOF included) is read
// again in the new state.
std::expected<void, Error> Parser::run() {
  // "Keep running the following state machine by switching on state. If after a run pointer
  // points to the EOF code point, go to the next step. Otherwise, increase pointer by 1."
  while (true) {
    const char32_t c = at(pointer_);
    Result result = Step::next;
    switch (state_) {
      case State::scheme_start: result = scheme_start(c); break;
      case State::scheme: result = scheme(c); break;
      case State::no_scheme: result = no_scheme(c); break;
      case State::special_relative_or_authority: result = special_relative_or_authority(c); break;
      case State::path_or_authority: result = path_or_authority(c); break;
      case State::relative: result = relative(c); break;
      case State::relative_slash: result = relative_slash(c); break;
      case State::special_authority_slashes: result = special_authority_slashes(c); break;
      case State::special_authority_ignore_slashes: result = special_authority_ignore_slashes(c); break;
      case State::authority: result = authority(c); break;
      // host and hostname share one routine; they differ only through the override checks inside
      // it, where hostname rejects a port.
      case State::host:
      case State::hostname: result = host(c); break;
      case State::port: result = port(c); break;
      case State::file: result = file(c); break;
      case State::file_slash: result = file_slash(c); break;
      case State::file_host: result = file_host(c); break;
      case State::path_start: result = path_start(c); break;
      case State::path: result = path(c); break;
      case State::opaque_path: result = opaque_path(c); break;
      case State::query: result = query(c); break;
      case State::fragment: result = fragment(c); break;
    }
    if (!result) return std::unexpected(result.error());
    if (*result == Step::done) return {};
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
    ++pointer_;
  }
}

// Without an override, a non-letter rewinds pointer_ so the no_scheme state rereads it; with an
// override the input must start with a letter.
Parser::Result Parser::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(ascii_lower(c));
    state_ = State::scheme;
  } else if (!state_override_) {
    state_ = State::no_scheme;
    --pointer_;
  } else {
    return failure("invalid scheme");
  }
  return Step::next;
}

// Scheme code points are lowercased as they are collected, so "HTTP:" yields "http".
Parser::Result Parser::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(ascii_lower(c));
    return Step::next;
  }
  if (c == ':') {
    const std::string new_scheme = utf8_encode(buffer_);
    // These checks return done before the assignment below, so a forbidden scheme change leaves
    // url_ untouched. Examples are switching between special and non-special, moving to "file"
    // while credentials or a port are set, or leaving "file" with an empty host.
    if (state_override_) {
      if (special() != is_special_scheme(new_scheme)) return Step::done;
      if ((includes_credentials(url_) || url_.port) && new_scheme == "file") return Step::done;
      if (url_.scheme == "file" && url_.host && url_.host->empty()) return Step::done;
    }
    url_.scheme = new_scheme;
    if (state_override_) {
      // With an override, a port that equals the new scheme's default is dropped; "http" with port
      // 443 set to "https" loses the port.
      if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
      return Step::done;
    }
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
      state_ = State::special_relative_or_authority;
    } else if (special()) {
      state_ = State::special_authority_slashes;
    } else if (!remaining().empty() && remaining()[0] == '/') {
      state_ = State::path_or_authority;
      ++pointer_;
    } else {
      url_.has_opaque_path = true;
      url_.path.assign(1, std::string());
      state_ = State::opaque_path;
    }
    return Step::next;
  }
  // No ':' was found, e.g. "foo/bar", so the whole input is reparsed from the start as schemeless.
  // -1 is used because run increments pointer_ before the next read.
  if (!state_override_) {
    buffer_.clear();
    state_ = State::no_scheme;
    pointer_ = -1;
    return Step::next;
  }
  return failure("invalid scheme");
}

Parser::Result Parser::no_scheme(char32_t c) {
  // A relative input needs a base. A base with an opaque path accepts only a fragment-only input
  // such as "#x", which keeps the base's path and query.
  if (base_ == nullptr || (base_->has_opaque_path && c != '#')) return failure("relative URL without a base");
  if (base_->has_opaque_path && c == '#') {
    url_.scheme = base_->scheme;
    url_.has_opaque_path = true;
    url_.path = base_->path;
    url_.query = base_->query;
    url_.fragment = std::string();
    state_ = State::fragment;
  } else if (base_->scheme != "file") {
    state_ = State::relative;
    --pointer_;
  } else {
    state_ = State::file;
    --pointer_;
  }
  return Step::next;
}

Parser::Result Parser::special_relative_or_authority(char32_t c) {
  if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
    state_ = State::special_authority_ignore_slashes;
    ++pointer_;
  } else {
    state_ = State::relative;
    --pointer_;
  }
  return Step::next;
}

Parser::Result Parser::path_or_authority(char32_t c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

// The scheme always comes from the base, and a leading slash defers the rest to relative_slash.
// Otherwise everything but the fragment is copied from the base. '?' replaces only the query and
// '#' only the fragment. Any other code point drops the query and the base's last segment, so base
// path /a/b with input "c" gives /a/c. At EOF the result is the base minus its fragment.
Parser::Result Parser::relative(char32_t c) {
  url_.scheme = base_->scheme;
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::relative_slash;
    return Step::next;
  }
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
  url_.path = base_->path;
  url_.query = base_->query;
  if (c == '?') {
    url_.query = std::string();
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment = std::string();
    state_ = State::fragment;
  } else if (c != kEof) {
    url_.query.reset();
    shorten_path(url_);
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

// "//" (or any mix of slashes for special schemes) starts a new authority. A single slash keeps
// the base's userinfo, host and port but starts the path from scratch.
Parser::Result Parser::relative_slash(char32_t c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

// When the input lacks "//", pointer_ is rewound so the current code point is looked at again by
// ignore_slashes.
Parser::Result Parser::special_authority_slashes(char32_t c) {
  if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
    ++pointer_;
  } else {
    --pointer_;
  }
  state_ = State::special_authority_ignore_slashes;
  return Step::next;
}

// Swallows any run of '/' and '\', so "http:\\\\x" still reaches the authority.
Parser::Result Parser::special_authority_ignore_slashes(char32_t c) {
  if (c != '/' && c != '\\') {
    state_ = State::authority;
    --pointer_;
  }
  return Step::next;
}

// Collects code points until '@' or an authority terminator. At each '@' the buffer is split at
// its first unseen ':' into username and password, percent-encoded with the userinfo set.
Parser::Result Parser::authority(char32_t c) {
  if (c == '@') {
    // A later '@' means the earlier one belonged to the userinfo, so "%40" is put ahead of the
    // buffer before it is appended.
    if (at_sign_seen_) buffer_.insert(0, U"%40");
    at_sign_seen_ = true;
    for (const char32_t code_point : buffer_) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      percent_encode(password_token_seen_ ? url_.password : url_.username, code_point, EncodeSet::userinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return failure("missing host");
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_.push_back(c);
  }
  return Step::next;
}

Parser::Result Parser::host(char32_t c) {
  // A host override on a file URL is handed to file_host, which applies the file rules such as the
  // localhost handling.
  if (state_override_ && url_.scheme == "file") {
    --pointer_;
    state_ = State::file_host;
  } else if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return failure("missing host");
    if (state_override_ == State::hostname) return failure("unexpected port");
    // Non-special schemes get an opaque host; the parsed host is stored before the port is read.
    auto parsed = parse_host(utf8_encode(buffer_), !special());
    if (!parsed) return std::unexpected(parsed.error());
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::port;
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    // Rewinds so path_start sees the terminator. Special schemes need a non-empty host. Under an
    // override, clearing the host while credentials or a port exist is refused without an error.
    --pointer_;
    if (special() && buffer_.empty()) return failure("missing host");
    if (state_override_ && buffer_.empty() && (includes_credentials(url_) || url_.port)) return Step::done;
    auto parsed = parse_host(utf8_encode(buffer_), !special());
    if (!parsed) return std::unexpected(parsed.error());
    url_.host = std::move(*parsed);
    buffer_.clear();
    state_ = State::path_start;
    if (state_override_) return Step::done;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(c);
  }
  return Step::next;
}

// Digits accumulate in buffer_. Under an override any other code point ends the port, so "8a" sets
// port 8.
Parser::Result Parser::port(char32_t c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(c);
    return Step::next;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || state_override_) {
    if (!buffer_.empty()) {
      unsigned long value = 0;
      for (const char32_t digit : buffer_) {
        // Checked at each digit so the value cannot grow unbounded; "65536" fails at its last
        // digit.
        value = value * 10 + (digit - '0');
        if (value > 65535) return failure("invalid port number");
      }
      const auto number = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme) == number) {
        url_.port.reset();
      } else {
        url_.port = number;
      }
      buffer_.clear();
      if (state_override_) return Step::done;
    }
    // Reached only with an empty buffer; under an override an input with no leading digit is an
    // error.
    if (state_override_) return failure("invalid port number");
    state_ = State::path_start;
    --pointer_;
    return Step::next;
  }
  return failure("invalid port number");
}

// Every file URL starts with an empty host, which the base or file_host may replace later.
Parser::Result Parser::file(char32_t c) {
  url_.scheme = "file";
  url_.host = std::string();
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
  } else if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query = std::string();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment = std::string();
      state_ = State::fragment;
    } else if (c != kEof) {
      url_.query.reset();
      // The view includes the current code point. When the input starts with a drive letter, the
      // base path is discarded instead of shortened, so "C:/x" does not inherit base segments.
      if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(static_cast<std::size_t>(pointer_)))) {
        shorten_path(url_);
      } else {
        url_.path.clear();
      }
      state_ = State::path;
      --pointer_;
    }
  } else {
    state_ = State::path;
    --pointer_;
  }
  return Step::next;
}

Parser::Result Parser::file_slash(char32_t c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return Step::next;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(static_cast<std::size_t>(pointer_))) &&
        !base_->path.empty() && is_normalized_windows_drive_letter(base_->path[0])) {
      url_.path.push_back(base_->path[0]);
    }
  }
  state_ = State::path;
  --pointer_;
  return Step::next;
}

Parser::Result Parser::file_host(char32_t c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!state_override_ && is_windows_drive_letter(std::u32string_view(buffer_))) {
      // The drive letter in the buffer becomes the path state's buffer.
      path_buffer_ = utf8_encode(buffer_);
      buffer_.clear();
      state_ = State::path;
    } else if (buffer_.empty()) {
      url_.host = std::string();
      if (state_override_) return Step::done;
      state_ = State::path_start;
    } else {
      auto parsed = parse_host(utf8_encode(buffer_), !special());
      if (!parsed) return std::unexpected(parsed.error());
      // "localhost" is stored as an empty host.
      if (*parsed == "localhost") parsed->clear();
      url_.host = std::move(*parsed);
      if (state_override_) return Step::done;
      buffer_.clear();
      state_ = State::path_start;
    }
  } else {
    buffer_.push_back(c);
  }
  return Step::next;
}

// For special schemes the leading '/' or '\' is consumed here; any other code point is reread as
// the start of the first segment.
Parser::Result Parser::path_start(char32_t c) {
  if (special()) {
    state_ = State::path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!state_override_ && c == '?') {
    url_.query = std::string();
    state_ = State::query;
  } else if (!state_override_ && c == '#') {
    url_.fragment = std::string();
    state_ = State::fragment;
  } else if (c != kEof) {
    state_ = State::path;
    if (c != '/') --pointer_;
  } else if (state_override_ && !url_.host) {
    url_.path.emplace_back();
  }
  return Step::next;
}

// Each '/' (or '\' for special schemes) closes path_buffer_ into a segment. "/a/./b" gives [a, b]
// and "/a/b/.." gives [a, ""], which serializes as "/a/". A dot segment at the end adds an empty
// segment so the trailing slash survives.
Parser::Result Parser::path(char32_t c) {
  const bool slash = c == '/' || (special() && c == '\\');
  if (c == kEof || slash || (!state_override_ && (c == '?' || c == '#'))) {
    if (is_double_dot_segment(path_buffer_)) {
      shorten_path(url_);
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot_segment(path_buffer_) && !slash) {
      url_.path.emplace_back();
    } else if (!is_single_dot_segment(path_buffer_)) {
      // Only the first segment of a file path is normalized, so "C|" becomes "C:".
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(std::string_view(path_buffer_))) {
        path_buffer_[1] = ':';
      }
      url_.path.push_back(path_buffer_);
    }
    path_buffer_.clear();
    if (c == '?') {
      url_.query = std::string();
      state_ = State::query;
    }
    if (c == '#') {
      url_.fragment = std::string();
      state_ = State::fragment;
    }
  } else {
    percent_encode(path_buffer_, c, EncodeSet::path);
  }
  return Step::next;
}

Parser::Result Parser::opaque_path(char32_t c) {
  if (c == '?') {
    url_.query = std::string();
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment = std::string();
    state_ = State::fragment;
  } else if (c == ' ') {
    const std::u32string_view rest = remaining();
    // path[0] exists because the scheme and no_scheme states set it up before this state. A space
    // right before '?' or '#' is written as "%20"; other spaces are kept as they are.
    url_.path[0] += (!rest.empty() && (rest[0] == '?' || rest[0] == '#')) ? "%20" : " ";
  } else if (c != kEof) {
    percent_encode(url_.path[0], c, EncodeSet::c0_control);
  }
  return Step::next;
}

Parser::Result Parser::query(char32_t c) {
  // Raw code points wait in buffer_ and are encoded all at once at '#' or EOF. The encode set
  // depends on whether the scheme is special. Under an override, '#' is ordinary query text.
  if ((!state_override_ && c == '#') || c == kEof) {
    const EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
    if (!url_.query) url_.query = std::string();
    for (const char32_t code_point : buffer_) percent_encode(*url_.query, code_point, set);
    buffer_.clear();
    if (c == '#') {
      url_.fragment = std::string();
      state_ = State::fragment;
    }
  } else if (c != kEof) {
    buffer_.push_back(c);
  }
  return Step::next;
}

Parser::Result Parser::fragment(char32_t c) {
  if (c != kEof) {
    if (!url_.fragment) url_.fragment = std::string();
    percent_encode(*url_.fragment, c, EncodeSet::fragment);
  }
  return Step::next;
}

std::u32string preprocess(std::string_view input, bool trim) {
  std::u32string code_points = utf8_decode(input);
  if (trim) {
    const auto first = std::ranges::find_if_not(code_points, is_c0_control_or_space);
    code_points.erase(code_points.begin(), first);
    while (!code_points.empty() && is_c0_control_or_space(code_points.back())) code_points.pop_back();
  }
  std::erase_if(code_points, is_tab_or_newline);
  return code_points;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return std::ranges::any_of(kSpecialSchemes, [&](const SchemePort& s) { return s.scheme == scheme; });
}

// Returns nullopt both for "file" and for non-special schemes, so callers cannot tell the two
// apart from this result.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SchemePort& s : kSpecialSchemes) {
    if (s.scheme == scheme) return s.port;
  }
  return std::nullopt;
}

// Starts from an empty record; on an error the partly filled record is discarded.
std::expected<UrlRecord, Error> basic_parse(std::string_view input, const UrlRecord* base) {
  UrlRecord url;
  Parser parser(preprocess(input, true), base, url, std::nullopt);
  if (auto result = parser.run(); !result) return std::unexpected(result.error());
  return url;
}

// Parses without a base or trimming and edits url in place. Fields set before a failure stay
// changed: with the host override, "h:x" stores host "h" and then fails on the port.
std::expected<void, Error> basic_parse_override(std::string_view input, UrlRecord& url, State state_override) {
  Parser parser(preprocess(input, false), nullptr, url, state_override);
  return parser.run();
}

std::string serialize_path(const UrlRecord& url) {
  // An opaque path is its single string; otherwise each segment gets a leading '/', and an empty
  // path gives "".
  if (url.has_opaque_path) return url.path.empty() ? std::string() : url.path[0];
  std::string out;
  for (const std::string& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// "The URL serializer takes a URL url, with an optional boolean exclude fragment."
std::string serialize(const UrlRecord& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    // Userinfo appears only when there is a host, and ":password" only when the password is
    // non-empty.
    if (includes_credentials(url)) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out.push_back('@');
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  // With no host, a path starting with an empty segment would print "//…" and read back as an
  // authority; "/." prevents that, e.g. path ["", "x"] prints "/.//x".
  if (!url.host && !url.has_opaque_path && url.path.size() > 1 && url.path[0].empty()) out += "/.";
  out += serialize_path(url);
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace url::detail
