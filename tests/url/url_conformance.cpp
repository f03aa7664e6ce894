// Runs URL parsing cases in the web-platform-tests data format (urltestdata.json
// and toascii.json) and prints every mismatch.
#include <cstdio>
#include <string>

#include "tests/url/wpt_json.h"
#include "url/url.h"

namespace {

struct Tally {
  int passed = 0;
  int failed = 0;
};

std::string describe(const nlohmann::json& value) { return value.dump(); }

void report(const nlohmann::json& test, const std::string& what, const std::string& expected, const std::string& got) {
  std::printf("FAIL input=%s base=%s: %s expected %s, got %s\n", describe(test["input"]).c_str(),
              describe(test.value("base", nlohmann::json())).c_str(), what.c_str(), expected.c_str(), got.c_str());
}

std::string getter(const url::Url& u, const std::string& name) {
  if (name == "href") return u.href();
  if (name == "origin") return u.origin().ascii_serialization();
  if (name == "protocol") return u.protocol();
  if (name == "username") return u.username();
  if (name == "password") return u.password();
  if (name == "host") return u.host();
  if (name == "hostname") return u.hostname();
  if (name == "port") return u.port();
  if (name == "pathname") return u.pathname();
  if (name == "search") return u.search();
  return u.hash();
}

// Returns whether the case passed.
bool run_parse_case(const nlohmann::json& test) {
  const std::string input = test["input"].get<std::string>();
  std::optional<url::Url> base;
  if (test.contains("base") && test["base"].is_string()) {
    auto parsed_base = url::Url::parse(test["base"].get<std::string>());
    if (!parsed_base) {
      if (test.value("failure", false)) return true;
      report(test, "base", "a URL", "failure: " + parsed_base.error().text);
      return false;
    }
    base = std::move(*parsed_base);
  }
  const auto parsed = url::Url::parse(input, base ? &*base : nullptr);
  if (test.value("failure", false)) {
    if (!parsed) return true;
    report(test, "result", "failure", parsed->href());
    return false;
  }
  if (!parsed) {
    report(test, "result", describe(test["href"]), "failure: " + parsed.error().text);
    return false;
  }
  bool ok = true;
  for (const char* name :
       {"href", "origin", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"}) {
    if (!test.contains(name)) continue;
    const std::string expected = test[name].get<std::string>();
    const std::string got = getter(*parsed, name);
    if (expected != got) {
      report(test, name, describe(expected), describe(got));
      ok = false;
    }
  }
  // The href of a parsed URL parses to itself.
  if (ok) {
    const auto again = url::Url::parse(parsed->href());
    if (!again || again->href() != parsed->href()) {
      report(test, "reparsed href", describe(parsed->href()), again ? describe(again->href()) : "failure");
      ok = false;
    }
  }
  return ok;
}

// toascii.json: the host of "https://" input "/x".
bool run_to_ascii_case(const nlohmann::json& test) {
  const std::string input = test["input"].get<std::string>();
  const auto parsed = url::Url::parse("https://" + input + "/x");
  if (test["output"].is_null()) {
    if (!parsed) return true;
    report(test, "host", "failure", describe(parsed->host()));
    return false;
  }
  const std::string expected = test["output"].get<std::string>();
  if (!parsed) {
    report(test, "host", describe(expected), "failure: " + parsed.error().text);
    return false;
  }
  if (parsed->host() != expected || parsed->hostname() != expected) {
    report(test, "host", describe(expected), describe(parsed->host()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto data = url_test::load_suite_from_arguments(argc, argv);
  if (!data) return 2;
  Tally tally;
  for (const nlohmann::json& test : *data) {
    if (!test.is_object()) continue;  // comments
    const bool passed = test.contains("output") ? run_to_ascii_case(test) : run_parse_case(test);
    ++(passed ? tally.passed : tally.failed);
  }
  std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
  return tally.failed == 0 ? 0 : 1;
}
