// Runs URL Pattern cases in the web-platform-tests data format
// (urlpatterntestdata.json) whose pattern is given as strings, and prints
// every mismatch. Cases this API cannot express are counted as skipped.
#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "tests/url/wpt_json.h"
#include "url/url.h"
#include "url/url_pattern.h"

namespace {

using nlohmann::json;

constexpr std::array<const char*, 8> kComponents{"protocol", "username", "password", "hostname",
                                                 "port",     "pathname", "search",   "hash"};

enum class Outcome { passed, failed, skipped };

struct PatternArguments {
  std::optional<std::string> pattern;  // otherwise init
  url::UrlPatternInit init;
  std::optional<std::string> base_url;
  url::UrlPatternOptions options;
};

url::UrlPatternInit read_init(const json& object);

// [pattern], [pattern, base], [pattern, options], [pattern, base, options], [init], [init, options].
std::optional<PatternArguments> read_pattern_arguments(const json& list) {
  if (list.empty() || list.size() > 3 || (!list[0].is_string() && !list[0].is_object())) return std::nullopt;
  PatternArguments args;
  if (list[0].is_string()) {
    args.pattern = list[0].get<std::string>();
  } else {
    args.init = read_init(list[0]);
    if (args.init.base_url) args.base_url = args.init.base_url;
  }
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].is_string() && !args.pattern) return std::nullopt;  // a TypeError, not expressible here
    if (list[i].is_string() && i == 1) {
      args.base_url = list[i].get<std::string>();
    } else if (list[i].is_object() && i == list.size() - 1) {
      args.options.ignore_case = list[i].value("ignoreCase", false);
    } else {
      return std::nullopt;
    }
  }
  return args;
}

url::UrlPatternInit read_init(const json& object) {
  url::UrlPatternInit init;
  const auto field = [&](const char* key, std::optional<std::string>& target) {
    if (object.contains(key)) target = object[key].get<std::string>();
  };
  field("protocol", init.protocol);
  field("username", init.username);
  field("password", init.password);
  field("hostname", init.hostname);
  field("port", init.port);
  field("pathname", init.pathname);
  field("search", init.search);
  field("hash", init.hash);
  field("baseURL", init.base_url);
  return init;
}

const std::string& pattern_component(const url::UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const url::UrlPatternComponentResult& result_component(const url::UrlPatternResult& r, std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

bool is_exactly_empty(const json& test, const char* component) {
  if (!test.contains("exactly_empty_components")) return false;
  for (const json& name : test["exactly_empty_components"]) {
    if (name == component) return true;
  }
  return false;
}

json groups_to_json(const url::UrlPatternComponentResult& component) {
  json groups = json::object();
  for (const auto& [name, value] : component.groups) groups[name] = value ? json(*value) : json(nullptr);
  return groups;
}

class Runner {
 public:
  Outcome run(const json& test);

 private:
  void fail(const json& test, const std::string& what, const std::string& expected, const std::string& got) {
    std::printf("FAIL pattern=%s inputs=%s: %s expected %s, got %s\n", test["pattern"].dump().c_str(),
                test.value("inputs", json::array()).dump().c_str(), what.c_str(), expected.c_str(), got.c_str());
    failed_ = true;
  }
  void check_components(const json& test, const url::UrlPattern& pattern, const std::optional<std::string>& base_url);
  void check_match(const json& test, const std::optional<url::UrlPatternResult>& result);

  bool failed_ = false;
};

// As the suite's own harness does: a component the case leaves out is "*", or
// "" when listed as exactly empty, or taken from the pattern's base URL.
std::string default_component(const json& test, const char* component, const std::optional<std::string>& base_url) {
  if (is_exactly_empty(test, component)) return "";
  const std::string_view name = component;
  const json& first = test["pattern"][0];
  if (first.is_object() && first.contains(component)) return first[component].get<std::string>();
  if (!base_url || name == "username" || name == "password") return "*";
  if (first.is_object()) {
    // A dictionary inherits from its base URL only the components before the first it names.
    for (const char* earlier : {"protocol", "hostname", "port", "pathname", "search", "hash"}) {
      if (first.contains(earlier)) return "*";
      if (name == earlier) break;
    }
  }
  const auto base = url::Url::parse(*base_url);
  if (!base) return "*";
  if (name == "protocol") return std::string(base->scheme());
  if (name == "hostname") return base->hostname();
  if (name == "port") return base->port();
  if (name == "pathname") return base->pathname();
  if (name == "search") return base->search().empty() ? "" : base->search().substr(1);
  return base->hash().empty() ? "" : base->hash().substr(1);
}

void Runner::check_components(const json& test, const url::UrlPattern& pattern,
                              const std::optional<std::string>& base_url) {
  if (!test.contains("expected_obj")) return;
  const json& expected_obj = test["expected_obj"];
  for (const char* component : kComponents) {
    std::string expected = expected_obj.contains(component) ? expected_obj[component].get<std::string>()
                                                            : default_component(test, component, base_url);
    const std::string& got = pattern_component(pattern, component);
    if (got != expected) fail(test, std::string("pattern ") + component, json(expected).dump(), json(got).dump());
  }
}

void Runner::check_match(const json& test, const std::optional<url::UrlPatternResult>& result) {
  const json& expected = test["expected_match"];
  if (expected.is_null()) {
    if (result) fail(test, "match", "no match", "a match");
    return;
  }
  if (!result) {
    fail(test, "match", expected.dump(), "no match");
    return;
  }
  for (const char* component : kComponents) {
    json expected_component;
    if (expected.contains(component)) {
      expected_component = expected[component];
    } else if (is_exactly_empty(test, component)) {
      expected_component = {{"input", ""}, {"groups", json::object()}};
    } else {
      expected_component = {{"input", ""}, {"groups", {{"0", ""}}}};
    }
    const url::UrlPatternComponentResult& got = result_component(*result, component);
    const json got_component = {{"input", got.input}, {"groups", groups_to_json(got)}};
    if (got_component != expected_component) {
      fail(test, std::string("match ") + component, expected_component.dump(), got_component.dump());
    }
  }
}

Outcome Runner::run(const json& test) {
  failed_ = false;
  const auto args = read_pattern_arguments(test["pattern"]);
  if (!args) return Outcome::skipped;
  const json inputs = test.value("inputs", json::array());
  const bool init_with_base = inputs.size() == 2 && inputs[0].is_object();
  if (init_with_base) return Outcome::skipped;  // a TypeError in the standard; not expressible here

  const auto pattern = args->pattern ? url::UrlPattern::create(*args->pattern, args->base_url, args->options)
                                     : url::UrlPattern::create(args->init, args->options);
  if (test.value("expected_obj", json()) == "error") {
    if (pattern) fail(test, "create", "error", "a pattern");
    return failed_ ? Outcome::failed : Outcome::passed;
  }
  if (!pattern) {
    fail(test, "create", "a pattern", "error: " + pattern.error().text);
    return Outcome::failed;
  }
  check_components(test, *pattern, args->base_url);
  if (test.contains("expected_match") && !inputs.empty()) {
    if (test["expected_match"] == "error") {
      fail(test, "match", "error", "no error expressible");
    } else if (inputs[0].is_object()) {
      check_match(test, pattern->exec(read_init(inputs[0])));
    } else {
      const std::optional<std::string> base =
          inputs.size() > 1 ? std::optional<std::string>(inputs[1].get<std::string>()) : std::nullopt;
      const auto result = pattern->exec(inputs[0].get<std::string>(), base);
      if (result.has_value() != pattern->test(inputs[0].get<std::string>(), base)) {
        fail(test, "test", "same as exec", "different");
      }
      check_match(test, result);
    }
  }
  return failed_ ? Outcome::failed : Outcome::passed;
}

}  // namespace

int main(int argc, char** argv) {
  const auto data = url_test::load_suite_from_arguments(argc, argv);
  if (!data) return 2;
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  Runner runner;
  for (const json& test : *data) {
    if (!test.is_object() || !test.contains("pattern")) continue;
    switch (runner.run(test)) {
      case Outcome::passed: ++passed; break;
      case Outcome::failed: ++failed; break;
      case Outcome::skipped: ++skipped; break;
    }
  }
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
