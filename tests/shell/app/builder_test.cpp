#include "shell/app/builder.h"

#include <gtest/gtest.h>

#include <set>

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

}  // namespace
