#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/commands/app_handle.h"
#include "shell/commands/window.h"
#include "src/system.h"
#include "src/watchdog.h"

namespace vantoma::testing {

// What the fakes received, in order.
using Log = std::vector<std::string>;

inline std::expected<void, shell::Error> outcome(const std::optional<std::string>& error) {
  if (error) return std::unexpected(shell::Error{*error});
  return {};
}

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(Log& log) : log_(log) {}

  const std::string& label() const override { return label_; }
  std::expected<void, shell::Error> set_fullscreen(bool on) override {
    log_.push_back(on ? "fullscreen on" : "fullscreen off");
    return outcome(fullscreen_error);
  }
  std::expected<void, shell::Error> set_always_on_top(bool on) override {
    log_.push_back(on ? "always on top on" : "always on top off");
    return outcome(always_on_top_error);
  }
  std::expected<void, shell::Error> set_cursor_visible(bool visible) override {
    log_.push_back(visible ? "cursor shown" : "cursor hidden");
    return outcome(cursor_error);
  }
  std::expected<void, shell::Error> navigate(const url::Url& target) override {
    log_.push_back("navigate " + target.href());
    if (on_navigate) on_navigate();
    return outcome(navigate_error);
  }

  std::optional<std::string> fullscreen_error;
  std::optional<std::string> always_on_top_error;
  std::optional<std::string> cursor_error;
  std::optional<std::string> navigate_error;
  std::function<void()> on_navigate;

 private:
  Log& log_;
  std::string label_ = "main";
};

class FakeApp : public shell::AppHandle {
 public:
  explicit FakeApp(Log& log) : log_(log) {
    info_.name = "Vantoma";
    info_.version = shell::SemVer::parse("0.2.4").value();
  }

  const shell::PackageInfo& package_info() const override { return info_; }
  const shell::StateRegistry& states() const override { return states_; }
  std::expected<void, shell::Error> add_capability(const shell::Capability& capability) override {
    log_.push_back("add capability " + capability.identifier);
    capabilities.push_back(capability);
    return outcome(capability_error);
  }
  void restart() override { log_.push_back("restart"); }

  shell::StateRegistry& registry() { return states_; }

  std::vector<shell::Capability> capabilities;
  std::optional<std::string> capability_error;

 private:
  Log& log_;
  shell::PackageInfo info_;
  shell::StateRegistry states_;
};

// A clock that moves only when the watchdog sleeps, and threads that run when the test says.
class FakeSystem {
 public:
  explicit FakeSystem(Log& log) : log_(log) {}

  System system() {
    return System{
        .now = [this] { return clock; },
        .sleep =
            [this](std::chrono::seconds duration) {
              if (wakes_left == 0) return false;
              --wakes_left;
              sleeps.push_back(duration);
              clock += duration;
              if (on_wake) on_wake();
              return true;
            },
        .spawn_detached = [this](std::function<void()> body) -> std::expected<void, std::string> {
          log_.push_back("spawn thread");
          if (spawn_error) return std::unexpected(*spawn_error);
          threads.push_back(std::move(body));
          return {};
        },
    };
  }

  void set_seconds(std::int64_t seconds) { clock = std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); }

  std::chrono::system_clock::time_point clock{std::chrono::seconds(1'700'000'000)};
  int wakes_left = 0;
  std::function<void()> on_wake;
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::function<void()>> threads;
  std::optional<std::string> spawn_error;

 private:
  Log& log_;
};

}  // namespace vantoma::testing
