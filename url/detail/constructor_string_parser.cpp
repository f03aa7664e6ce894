#include "url/detail/constructor_string_parser.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "url/detail/pattern_tokenizer.h"
#include "url/detail/unicode.h"

namespace url::detail {

namespace {

enum class ParserState { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens, const ProtocolMatcher& matches_special)
      : input_(std::move(input)), tokens_(std::move(tokens)), matches_special_(matches_special) {}

  std::expected<UrlPatternInit, Error> run();

 private:
  // An index past the end reads the last token, so lookahead such as token_index_ + 2 stays in
  // range.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Tokens of any other type never match, whatever their value.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") && is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_search_prefix() const;
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  // Slices the code points from the component's first token up to, but not including, the current
  // token and re-encodes them as UTF-8.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return utf8_encode(std::u32string_view(input_).substr(start, end - start));
  }
  // Zeroing the increment leaves token_index_ at component_start_ after the loop step, so the same
  // stretch is rescanned in the new state.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(ParserState state) {
    rewind();
    state_ = state;
  }
  std::optional<std::string>* field(ParserState state);
  void change_state(ParserState new_state, std::size_t skip);
  std::expected<void, Error> compute_protocol_matches_special_scheme();

  std::u32string input_;
  std::vector<Token> tokens_;
  const ProtocolMatcher& matches_special_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // Reset to 1 at the top of each loop pass and zeroed by change_state and rewind, so a jump they
  // make is not advanced past.
  std::size_t token_increment_ = 1;
  // Counts open group tokens not yet closed; while it is nonzero only group tokens are acted on.
  std::size_t group_depth_ = 0;
  std::size_t hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  ParserState state_ = ParserState::init;
};

// A '?' of another token type still starts a search unless it follows a name, regexp, close or
// asterisk token, where it is a modifier: in "/:id?" it modifies :id, while a '?' at index 0
// starts a search.
bool ConstructorStringParser::is_search_prefix() const {
  if (is_non_special_pattern_char(token_index_, "?")) return true;
  if (tokens_[token_index_].value != "?") return false;
  if (token_index_ == 0) return true;
  const Token& previous = safe_token(token_index_ - 1);
  return previous.type != TokenType::name && previous.type != TokenType::regexp &&
         previous.type != TokenType::close && previous.type != TokenType::asterisk;
}

// Init, authority and done have no field, so change_state records nothing for them.
std::optional<std::string>* ConstructorStringParser::field(ParserState state) {
  switch (state) {
    case ParserState::protocol: return &result_.protocol;
    case ParserState::username: return &result_.username;
    case ParserState::password: return &result_.password;
    case ParserState::hostname: return &result_.hostname;
    case ParserState::port: return &result_.port;
    case ParserState::pathname: return &result_.pathname;
    case ParserState::search: return &result_.search;
    case ParserState::hash: return &result_.hash;
    default: return nullptr;
  }
}

// "To change state given a constructor string parser parser, a state new state, and a number skip."
void ConstructorStringParser::change_state(ParserState new_state, std::size_t skip) {
  // The component being left is saved before any defaults are filled in.
  if (auto* component = field(state_); component != nullptr) *component = make_component_string();
  if (state_ != ParserState::init && new_state != ParserState::done) {
    const auto is_one_of = [](ParserState s, std::initializer_list<ParserState> states) {
      return std::find(states.begin(), states.end(), s) != states.end();
    };
    using S = ParserState;
    // Leaving an early state past the hostname marks the hostname present but empty; "foo:bar"
    // goes from protocol straight to pathname, so hostname becomes "".
    if (is_one_of(state_, {S::protocol, S::authority, S::username, S::password}) &&
        is_one_of(new_state, {S::port, S::pathname, S::search, S::hash}) && !result_.hostname) {
      result_.hostname = "";
    }
    if (is_one_of(state_, {S::protocol, S::authority, S::username, S::password, S::hostname, S::port}) &&
        is_one_of(new_state, {S::search, S::hash}) && !result_.pathname) {
      result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
    }
    if (is_one_of(state_, {S::protocol, S::authority, S::username, S::password, S::hostname, S::port, S::pathname}) &&
        new_state == S::hash && !result_.search) {
      result_.search = "";
    }
  }
  state_ = new_state;
  // Skip consumes the separator tokens, so the next component starts just after them.
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

std::expected<void, Error> ConstructorStringParser::compute_protocol_matches_special_scheme() {
  // In protocol state the component runs up to the current ':', so "http:" asks about "http".
  auto matches = matches_special_(make_component_string());
  if (!matches) return std::unexpected(matches.error());
  protocol_matches_special_scheme_ = *matches;
  return {};
}

// "To parse a constructor string given a string input."
std::expected<UrlPatternInit, Error> ConstructorStringParser::run() {
  using S = ParserState;
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::end) {
      // An end reached in init means no protocol ':' was found, so the whole input is rescanned as
      // a relative pattern; "/foo?x" gives pathname "/foo" and search "x".
      if (state_ == S::init) {
        rewind();
        if (is_hash_prefix()) {
          change_state(S::hash, 1);
        } else if (is_search_prefix()) {
          change_state(S::search, 1);
        } else {
          change_state(S::pathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == S::authority) {
        rewind_and_set_state(S::hostname);
        token_index_ += token_increment_;
        continue;
      }
      change_state(S::done, 0);
      break;
    }
    // A group open token never changes state, so separators inside {...} are ignored until its
    // close token.
    if (is_group_open()) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (is_group_close()) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    switch (state_) {
      case S::init:
        // A ':' in init means the input starts with a protocol; the rescan from the first token in
        // protocol state stops at this same ':'.
        if (is_protocol_suffix()) rewind_and_set_state(S::protocol);
        break;
      case S::protocol:
        if (is_protocol_suffix()) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
            return std::unexpected(computed.error());
          }
          S next_state = S::pathname;
          std::size_t skip = 1;
          // "//" after the ':' leads to an authority, skipping all three tokens; a special scheme
          // without slashes, as in "https:host", also goes to authority but skips only the ':'.
          if (next_is_authority_slashes()) {
            next_state = S::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = S::authority;
          }
          change_state(next_state, skip);
        }
        break;
      case S::authority:
        // An '@' means credentials came first, so the stretch is rescanned as username; a path,
        // search or hash start means it was all hostname.
        if (is_identity_terminator()) {
          rewind_and_set_state(S::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(S::hostname);
        }
        break;
      case S::username:
        if (is_password_prefix()) {
          change_state(S::password, 1);
        } else if (is_identity_terminator()) {
          change_state(S::hostname, 1);
        }
        break;
      case S::password:
        if (is_identity_terminator()) change_state(S::hostname, 1);
        break;
      case S::hostname:
        // In "[::1]:80" the colons inside the brackets keep the depth at 1, and only the ':' after
        // ']' starts the port; the depth never drops below zero.
        if (is_ipv6_open()) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          if (hostname_ipv6_bracket_depth_ > 0) --hostname_ipv6_bracket_depth_;
        } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
          change_state(S::port, 1);
        } else if (is_pathname_start()) {
          // Skip 0 keeps the '/' as the first character of the pathname.
          change_state(S::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(S::search, 1);
        } else if (is_hash_prefix()) {
          change_state(S::hash, 1);
        }
        break;
      case S::port:
        if (is_pathname_start()) {
          change_state(S::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(S::search, 1);
        } else if (is_hash_prefix()) {
          change_state(S::hash, 1);
        }
        break;
      case S::pathname:
        if (is_search_prefix()) {
          change_state(S::search, 1);
        } else if (is_hash_prefix()) {
          change_state(S::hash, 1);
        }
        break;
      case S::search:
        if (is_hash_prefix()) change_state(S::hash, 1);
        break;
      case S::hash:
      case S::done:
        break;
    }
    token_index_ += token_increment_;
  }
  if (result_.hostname && !result_.port) result_.port = "";
  return std::move(result_);
}

}  // namespace

std::expected<UrlPatternInit, Error> parse_constructor_string(std::string_view input,
                                                              const ProtocolMatcher& matches_special) {
  std::u32string code_points = utf8_decode(input);
  // The lenient policy is used, and invalid_character tokens are then treated like plain
  // characters.
  auto tokens = tokenize(code_points, TokenizePolicy::lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(std::move(code_points), std::move(*tokens), matches_special).run();
}

}  // namespace url::detail
