#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace shell {

// Supervises the loads the shell asks of a window's web view until a page of the server is shown.
// The window turns the view's signals into events and carries out the action each event gives.
//
// The rules:
//  1. A load the shell asks for is pending until a page of the server shows: a document that
//     commits with a status of 100 to 499 and finishes without breaking off. Whoever navigated
//     does not matter: the shell, a redirect of the server, the page's own refresh or script.
//  2. Only navigations that start after the shell asked count for it. A commit of a navigation
//     that was under way before is no answer to the ask.
//  3. A try fails when its navigation fails with any error but "cancelled" (before or after its
//     commit), commits with a status of 500 or more, or has no answer 60 s after it began. A
//     failure of the page's own navigation counts as much as one of the shell's. A try that gets
//     no answer is stopped. The engine's error page (status 0) changes nothing.
//  4. A failed try is tried again after 10, 20, 40, then every 60 s; a navigation the page starts
//     meanwhile is a try too. A new ask starts the count again.
//  5. A web process that does not take the shell's load within a second, or that its view reports
//     as not responding, is ended and the load asked of a fresh one; a fresh process has 5 s to
//     start before it is judged or replaced again.
//  6. A web process that ends by itself takes the pending load, or the shown page, with it: that
//     page is loaded again, at once the first time, and at the intervals of rule 4 while each new
//     process ends within a minute of its start.
//  7. On an unattended screen no login dialog waits for an answer: a challenge from the origin of
//     the shell's address is answered with the credentials in that address, once; every other
//     one without credentials, so that the server's own 401 page shows. With a pointer the
//     engine asks the user as usual.
struct LoadState {
  using Clock = std::chrono::steady_clock;

  enum class Phase {
    idle,     // nothing pending: never asked, or a page of the server is shown
    asked,    // the view was asked; no navigation has started since
    loading,  // a navigation started since the ask and has not committed yet
    shown,    // a page of the server committed; its document has not finished yet
    waiting,  // the last try failed; the next waits for its interval
  };

  Phase phase = Phase::idle;
  // The address the shell last asked for: what a failed try loads again, and whose credentials
  // answer a login challenge.
  std::string address;
  // What a try loads: the address, or the page that was shown when its web process ended.
  std::string target;
  // When the current try was asked for or began (asked, loading).
  Clock::time_point try_began{};
  // When the last try failed or the web process ended (waiting).
  Clock::time_point failed_at{};
  // Tries in a row that failed since the last ask.
  int failures = 0;
  // The web process has been at work on a navigation since the ask.
  bool taken = false;
  // A load just failed: the next one to start is the engine's error page about it.
  bool error_page_next = false;

  // The view's web process: none before the first load, and none from its end until a load
  // starts a fresh one.
  bool process_alive = false;
  bool responsive = true;
  // When the shell last had a fresh web process started.
  std::optional<Clock::time_point> process_started;
  // Web processes in a row that ended by themselves within a minute of their start.
  int crashes = 0;
};

// What the view tells.
namespace load_event {
struct Asked { std::string uri; };             // the shell asks for a load
struct PolicyAsked {};                         // the web process asks what to do with a navigation
struct Started {};
struct Redirected {};
struct Committed { unsigned status; };         // 0 where no server answered (the engine's error page)
struct Failed { bool cancelled; };             // the main document's load failed
struct Finished {};
struct ProcessEnded {
  bool by_shell;
  std::string shown_uri;                       // the view's URI when it ended
};
struct ResponsivenessChanged { bool responsive; };
struct Tick {};
struct Challenge {
  bool pointer_shown;
  bool retry;                                  // the credentials given before were refused
  bool proxy;                                  // a proxy's challenge, not the server's
  std::string scheme, host;
  std::optional<std::uint16_t> port;           // empty: the scheme's default
};
}  // namespace load_event

using LoadEvent = std::variant<load_event::Asked, load_event::PolicyAsked, load_event::Started, load_event::Redirected,
                               load_event::Committed, load_event::Failed, load_event::Finished,
                               load_event::ProcessEnded, load_event::ResponsivenessChanged, load_event::Tick,
                               load_event::Challenge>;

// What the window does.
namespace load_action {
struct Load { std::string uri; };
struct EndProcessAndLoad { std::string uri; };
struct StopLoading {};
struct LetUserAnswer {};                        // the engine's own login dialog
struct AnswerChallenge {
  std::optional<std::string> user, password;    // empty: go on without credentials
};
}  // namespace load_action

using LoadAction = std::variant<std::monostate, load_action::Load, load_action::EndProcessAndLoad,
                                load_action::StopLoading, load_action::LetUserAnswer, load_action::AnswerChallenge>;

struct LoadStep {
  LoadState state;
  LoadAction action;
};

// A web process that was running when a load was asked for takes it within a moment; one that
// has not after a second is hung in a script or stopped, whatever its responsive flag says yet.
inline constexpr std::chrono::milliseconds kTakeLoadWithin{1000};
inline constexpr std::chrono::seconds kFreshProcessGrace{5};
// A server that has not answered by then is not going to.
inline constexpr std::chrono::seconds kAnswerWithin{60};
// A server that comes back has its page shown within about a minute.
inline constexpr std::chrono::seconds kFirstRetryAfter{10};
inline constexpr std::chrono::seconds kLongestRetryAfter{60};
// A web process that ran this long before it ended starts a new streak of crashes.
inline constexpr std::chrono::seconds kSteadyProcess{60};

[[nodiscard]] LoadStep next_load_step(LoadState state, const LoadEvent& event, LoadState::Clock::time_point now);

// Whether the deadlines of `state` need the clock's ticks.
[[nodiscard]] bool needs_ticks(const LoadState& state);

// Whether `uri` is the load the shell has asked for and not yet seen shown.
[[nodiscard]] bool is_pending_load(const LoadState& state, const std::string& uri);

// How long a try waits after `failures` failed tries and `crashes` ended processes in a row: no
// failure and the first crash not at all, then 10 s growing to 60 s.
[[nodiscard]] LoadState::Clock::duration retry_interval(int failures, int crashes);

}  // namespace shell
