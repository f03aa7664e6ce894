#include "shell/app/builder.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/base/semver.h"
#include "shell/base/z85.h"

namespace {

class NamedPlugin final : public shell::Plugin {
 public:
  NamedPlugin(std::string name, int id) : name_(std::move(name)), id_(id) {}
  std::string_view name() const override { return name_; }
  std::expected<void, shell::Error> setup(const shell::PackageInfo&) override { return {}; }
  bool handle(std::string_view, const shell::CommandArgs&, shell::Responder&) override { return false; }
  int id() const { return id_; }

 private:
  std::string name_;
  int id_;
};

TEST(Z85, EncodesTheReferenceVector) {
  // The reference example of ZeroMQ RFC 32 (Z85).
  const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(shell::z85_encode(bytes), "HelloWorld");
}

TEST(Builder, DrawsAFreshBridgeKeyAtEveryStart) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    auto builder = shell::Builder::create_default();
    ASSERT_TRUE(builder);
    EXPECT_EQ(builder->bridge_key().size(), 20u);
    keys.insert(builder->bridge_key());
  }
  EXPECT_EQ(keys.size(), 20u);
}

TEST(Builder, AddingAPluginReplacesOneOfTheSameNameAndAppends) {
  auto builder = shell::Builder::create_default();
  ASSERT_TRUE(builder);
  builder->add_plugin(std::make_unique<NamedPlugin>("autostart", 1));
  builder->add_plugin(std::make_unique<NamedPlugin>("other", 2));
  builder->add_plugin(std::make_unique<NamedPlugin>("autostart", 3));
  const auto& plugins = builder->plugins();
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins[0]->name(), "other");
  EXPECT_EQ(static_cast<const NamedPlugin&>(*plugins[1]).id(), 3);
}

TEST(Builder, KeepsOneSharedValuePerType) {
  auto builder = shell::Builder::create_default();
  ASSERT_TRUE(builder);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(builder->manage(first));
  EXPECT_FALSE(builder->manage(std::make_shared<int>(2)));
  EXPECT_TRUE(builder->manage(std::make_shared<std::string>("x")));
  EXPECT_EQ(builder->states().get<int>(), first);
  EXPECT_EQ(builder->states().get<double>(), nullptr);
}

TEST(SemVer, ParsesAndWritesBack) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {{"0.2.4", true},    {"1.0.0-rc.1+build.5", true}, {"10.20.30", true},
                        {"0.2", false},     {"0.2.4.1", false},           {"01.2.3", false},
                        {"1.2.3-01", false}, {"1.2.x", false},            {"", false},
                        {"1.2.3-", false},  {"1.2.3+", false}};
  for (const auto& c : cases) {
    auto version = shell::SemVer::parse(c.text);
    EXPECT_EQ(version.has_value(), c.valid) << c.text;
    if (version) {
      EXPECT_EQ(version->to_string(), c.text);
    }
  }
  auto version = shell::SemVer::parse("0.2.4");
  ASSERT_TRUE(version);
  EXPECT_EQ((std::tuple{version->major, version->minor, version->patch}), (std::tuple{0u, 2u, 4u}));
}

}  // namespace
