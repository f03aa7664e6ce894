/*
 * Tests serve_html, which fills each style nonce placeholder in a page with a decimal number drawn
 * from a RandomSource and completes the policy to match. Each drawn number is added as 'nonce-N'
 * to style-src, each hash goes to the directive of its kind, and style-src and script-src are made
 * to hold 'self', being appended when absent. Draws happen in placeholder order, and a failed draw
 * turns the whole result into an error value.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "shell/assets/content_security_policy.h"

namespace {

using shell::CspHash;

// Already holds style-src and script-src with 'self', so only the nonce and the hash are added to
// it.
constexpr std::string_view configured_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'; "
    "connect-src 'self' https: http:";

// A hash source expression, passed into the policy exactly as given.
constexpr std::string_view sample_hash = "'sha256-NpZcqEnV7OfrLxFGLGfJD4vi+D7ueMmkOK+cifg+18A='";

// Hands out the given values, then fails.
class FixedRandom final : public shell::RandomSource {
 public:
  explicit FixedRandom(std::deque<std::uint64_t> values) : values_(std::move(values)) {}
  std::expected<std::uint64_t, shell::Error> next() override {
    // Running out is how the failure test provokes an error, whose text it checks.
    if (values_.empty()) return std::unexpected(shell::Error{"no randomness left"});
    const std::uint64_t value = values_.front();
    values_.pop_front();
    return value;
  }

 private:
  std::deque<std::uint64_t> values_;
};

// One placeholder sits in the style tag's nonce; the inline script carries none and stays as
// written.
const std::string page =
    "<html><head><style nonce=\"{{VANTOMA_STYLE_NONCE}}\">p{}</style></head>"
    "<body><script>go()</script></body></html>";

const std::vector<CspHash> script_hashes{{CspHash::Kind::script, std::string(sample_hash)}};

TEST(ServeHtml, CompletesTheConfiguredPolicyWithNonceAndHash) {
  // The largest 64-bit value shows the nonce written in full decimal, twenty digits, with no sign.
  FixedRandom random({18446744073709551615u});
  const auto served = shell::serve_html(page, configured_policy, script_hashes, random);
  ASSERT_TRUE(served.has_value()) << served.error().text;
  EXPECT_EQ(served->content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-18446744073709551615'; "
            "script-src 'self' 'unsafe-inline' "
            "'sha256-NpZcqEnV7OfrLxFGLGfJD4vi+D7ueMmkOK+cifg+18A='; "
            "connect-src 'self' https: http:");
  EXPECT_EQ(served->body,
            "<html><head><style nonce=\"18446744073709551615\">p{}</style></head>"
            "<body><script>go()</script></body></html>");
}

TEST(ServeHtml, EachPlaceholderGetsItsOwnNonce) {
  // Zero is a valid nonce; the three values land in document order, the last one as plain text
  // outside any attribute.
  FixedRandom random({7, 0, 12345});
  const std::string two = "<style nonce=\"{{VANTOMA_STYLE_NONCE}}\"></style>"
                          "<style nonce=\"{{VANTOMA_STYLE_NONCE}}\"></style>"
                          "{{VANTOMA_STYLE_NONCE}}";
  const auto served = shell::serve_html(two, "style-src 'self'", {}, random);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->body, "<style nonce=\"7\"></style><style nonce=\"0\"></style>12345");
  // Nonces are appended to style-src in the order drawn, and the missing script-src is added with
  // 'self' alone.
  EXPECT_EQ(served->content_security_policy,
            "style-src 'self' 'nonce-7' 'nonce-0' 'nonce-12345'; script-src 'self'");
}

TEST(ServeHtml, TwoServingsCarryDifferentNoncesFromTheSystem) {
  shell::SystemRandom random;
  const auto first = shell::serve_html(page, configured_policy, script_hashes, random);
  const auto second = shell::serve_html(page, configured_policy, script_hashes, random);
  ASSERT_TRUE(first.has_value() && second.has_value());
  for (const auto& served : {*first, *second}) {
    EXPECT_EQ(served.body.find(shell::style_nonce_placeholder), std::string::npos);
    // 7 is the length of nonce=" so that at points to the first digit.
    const std::size_t at = served.body.find("nonce=\"") + 7;
    const std::string nonce = served.body.substr(at, served.body.find('"', at) - at);
    ASSERT_FALSE(nonce.empty());
    EXPECT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos) << nonce;
    EXPECT_NE(served.content_security_policy.find("'nonce-" + nonce + "'"), std::string::npos);
  }
  EXPECT_NE(first->content_security_policy, second->content_security_policy);
  EXPECT_NE(first->body, second->body);
}

TEST(ServeHtml, AddsWhatThePolicyLacks) {
  using Kind = CspHash::Kind;
  struct Case {
    std::string_view policy;
    std::vector<CspHash> hashes;
    std::string expected;
  };
  // Absent directives are appended style-src first, then script-src; 'self' goes after the
  // existing sources; directive names come out in lower case while sources keep theirs; a style
  // hash follows the nonce.
  const std::vector<Case> cases{
      {"default-src 'self'", script_hashes,
       "default-src 'self'; style-src 'self' 'nonce-1'; script-src 'self' " +
           std::string(sample_hash)},
      {"", {}, "style-src 'self' 'nonce-1'; script-src 'self'"},
      {"script-src 'unsafe-inline'; style-src https:", {{Kind::script, "'sha256-a'"}},
       "script-src 'unsafe-inline' 'self' 'sha256-a'; style-src https: 'self' 'nonce-1'"},
      // 'self' is matched without regard to case and never doubled.
      {"STYLE-SRC 'SELF'; Script-Src 'Self' data:", {},
       "style-src 'SELF' 'nonce-1'; script-src 'Self' data:"},
      // Empty directives and extra white space vanish; a repeated directive is ignored.
      {"  img-src  * ;; script-src 'none'\t;script-src x; upgrade-insecure-requests;", {},
       "img-src *; script-src 'none' 'self'; upgrade-insecure-requests; "
       "style-src 'self' 'nonce-1'"},
      {"style-src 'self'", {{Kind::style, "'sha256-s'"}, {Kind::script, "'sha256-j'"}},
       "style-src 'self' 'nonce-1' 'sha256-s'; script-src 'self' 'sha256-j'"},
  };
  for (const Case& c : cases) {
    // A fresh source for each row makes every nonce 1.
    FixedRandom random({1});
    const auto served = shell::serve_html(page, c.policy, c.hashes, random);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->content_security_policy, c.expected) << c.policy;
  }
}

TEST(ServeHtml, ARandomSourceFailureIsAFailureValue) {
  // One value for two placeholders: the second draw fails and no partial page is returned.
  FixedRandom random({5});
  const std::string two = std::string(shell::style_nonce_placeholder) +
                          std::string(shell::style_nonce_placeholder);
  const auto served = shell::serve_html(two, configured_policy, script_hashes, random);
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error().text, "no randomness left");
}

TEST(ServeHtml, APageWithoutPlaceholderNeedsNoRandomness) {
  // An empty source shows that no draw is made when there is nothing to fill, and the complete
  // configured policy comes back unchanged.
  FixedRandom random({});
  const auto served = shell::serve_html("<p>plain</p>", configured_policy, {}, random);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->body, "<p>plain</p>");
  EXPECT_EQ(served->content_security_policy, configured_policy);
}

}  // namespace
