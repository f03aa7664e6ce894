#include "shell/app/load_supervisor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using shell::LoadAction;
using shell::LoadEvent;
using shell::LoadState;
using Phase = LoadState::Phase;
using Clock = LoadState::Clock;
using std::chrono::milliseconds;
namespace ev = shell::load_event;
namespace act = shell::load_action;

const std::string kPlayer = "http://127.0.0.1:8080/player/?app=windows&appVersion=0.2.4";
const std::string kWithLogin = "http://screen%40hall:p%C3%A4ss@signage.example:8443/player/?app=windows";
const auto kNow = Clock::time_point{} + std::chrono::hours(1);

// A state described relative to now.
struct Given {
  Phase phase = Phase::idle;
  int failures = 0;
  int crashes = 0;
  int try_ms_ago = 0;
  int failed_ms_ago = 0;
  bool taken = false;
  bool responsive = true;
  bool alive = true;
  std::optional<int> process_ms_ago = 600'000;  // empty: the shell never started one
  bool error_page_next = false;
  std::string address = kPlayer;
};

LoadState make(const Given& g) {
  LoadState s;
  s.phase = g.phase;
  s.address = s.target = g.address;
  s.failures = g.failures;
  s.crashes = g.crashes;
  s.try_began = kNow - milliseconds(g.try_ms_ago);
  s.failed_at = kNow - milliseconds(g.failed_ms_ago);
  s.taken = g.taken;
  s.responsive = g.responsive;
  s.process_alive = g.alive;
  if (g.process_ms_ago) s.process_started = kNow - milliseconds(*g.process_ms_ago);
  s.error_page_next = g.error_page_next;
  return s;
}

// The action, written as a short text: "-", "load <uri>", "replace <uri>", "stop", "user",
// "answer" (no credentials) or "answer <user>:<password>".
std::string describe(const LoadAction& action) {
  if (const auto* a = std::get_if<act::Load>(&action)) return "load " + a->uri;
  if (const auto* a = std::get_if<act::EndProcessAndLoad>(&action)) return "replace " + a->uri;
  if (std::holds_alternative<act::StopLoading>(action)) return "stop";
  if (std::holds_alternative<act::LetUserAnswer>(action)) return "user";
  if (const auto* a = std::get_if<act::AnswerChallenge>(&action)) {
    return a->user ? "answer " + *a->user + ":" + a->password.value_or("?") : "answer";
  }
  return "-";
}

struct Row {
  const char* what;
  Given given;
  LoadEvent event;
  Phase phase;     // expected afterwards
  int failures;    // expected afterwards
  std::string action = "-";
};

const std::string kLoad = "load " + kPlayer;
const std::string kReplace = "replace " + kPlayer;

ev::Challenge challenge(bool pointer_shown, std::optional<std::uint16_t> port = 8443, bool retry = false,
                        std::string host = "signage.example", bool proxy = false) {
  return {pointer_shown, retry, proxy, "http", std::move(host), port};
}

const Row kRows[] = {
    // An ask starts a try, and the count of failures again.
    {"asked in a quiet window", {}, ev::Asked{kPlayer}, Phase::asked, 0, kLoad},
    {"asked while a failed try waits", {.phase = Phase::waiting, .failures = 3}, ev::Asked{kPlayer}, Phase::asked, 0,
     kLoad},

    // Only navigations that start after the ask count for it.
    {"a page's navigation under way before the ask commits", {.phase = Phase::asked}, ev::Committed{200}, Phase::asked,
     0},
    {"it fails", {.phase = Phase::asked}, ev::Failed{false}, Phase::asked, 0},
    {"the load starts", {.phase = Phase::asked}, ev::Started{}, Phase::loading, 0},

    // Done means a page of the server, whole.
    {"commits 200", {.phase = Phase::loading}, ev::Committed{200}, Phase::shown, 0},
    {"commits 401 (the server's login page)", {.phase = Phase::loading}, ev::Committed{401}, Phase::shown, 0},
    {"commits 499", {.phase = Phase::loading}, ev::Committed{499}, Phase::shown, 0},
    {"its document finishes", {.phase = Phase::shown, .failures = 2}, ev::Finished{}, Phase::idle, 0},
    {"commits 500", {.phase = Phase::loading, .failures = 1}, ev::Committed{500}, Phase::waiting, 2},
    {"commits 503", {.phase = Phase::loading}, ev::Committed{503}, Phase::waiting, 1},
    {"the engine's error page commits", {.phase = Phase::loading}, ev::Committed{0}, Phase::loading, 0},
    {"refused or reset before the answer", {.phase = Phase::loading}, ev::Failed{false}, Phase::waiting, 1},
    {"reset half-way through the body", {.phase = Phase::shown}, ev::Failed{false}, Phase::waiting, 1},
    {"cancelled by a newer navigation", {.phase = Phase::loading}, ev::Failed{true}, Phase::loading, 0},
    {"the page navigates on before its document finished", {.phase = Phase::shown}, ev::Started{}, Phase::loading, 0},
    {"a redirect", {.phase = Phase::loading}, ev::Redirected{}, Phase::loading, 0},

    // While a failed try waits, the engine's error page is no try; the page's own navigation is.
    {"the error page after a failure", {.phase = Phase::waiting, .failures = 1, .error_page_next = true},
     ev::Started{}, Phase::waiting, 1},
    {"a refresh of the page while a retry waits", {.phase = Phase::waiting, .failures = 1}, ev::Started{},
     Phase::loading, 1},
    {"a late commit while a retry waits", {.phase = Phase::waiting, .failures = 1}, ev::Committed{200},
     Phase::waiting, 1},

    // Once the page is shown, its own navigations are its own.
    {"the page navigates", {}, ev::Started{}, Phase::idle, 0},
    {"to a 500", {}, ev::Committed{500}, Phase::idle, 0},

    // An unanswered connection: given up after 60 s.
    {"no answer yet", {.phase = Phase::loading, .try_ms_ago = 59'999, .taken = true}, ev::Tick{}, Phase::loading, 0},
    {"no answer in a minute", {.phase = Phase::loading, .try_ms_ago = 60'000, .taken = true}, ev::Tick{},
     Phase::waiting, 1, "stop"},
    {"a fresh process that never started it in a minute",
     {.phase = Phase::asked, .try_ms_ago = 60'000, .process_ms_ago = 60'000}, ev::Tick{}, Phase::waiting, 1, "stop"},
    {"a shown page whose resources never finish", {.phase = Phase::shown, .try_ms_ago = 600'000}, ev::Tick{},
     Phase::shown, 0},

    // Tried again after 10, 20, 40, then every 60 s.
    {"1 failure, 9.999 s", {.phase = Phase::waiting, .failures = 1, .failed_ms_ago = 9'999}, ev::Tick{},
     Phase::waiting, 1},
    {"1 failure, 10 s", {.phase = Phase::waiting, .failures = 1, .failed_ms_ago = 10'000}, ev::Tick{}, Phase::asked, 1,
     kLoad},
    {"2 failures, 19.999 s", {.phase = Phase::waiting, .failures = 2, .failed_ms_ago = 19'999}, ev::Tick{},
     Phase::waiting, 2},
    {"2 failures, 20 s", {.phase = Phase::waiting, .failures = 2, .failed_ms_ago = 20'000}, ev::Tick{}, Phase::asked,
     2, kLoad},
    {"3 failures, 39.999 s", {.phase = Phase::waiting, .failures = 3, .failed_ms_ago = 39'999}, ev::Tick{},
     Phase::waiting, 3},
    {"3 failures, 40 s", {.phase = Phase::waiting, .failures = 3, .failed_ms_ago = 40'000}, ev::Tick{}, Phase::asked,
     3, kLoad},
    {"4 failures, 59.999 s", {.phase = Phase::waiting, .failures = 4, .failed_ms_ago = 59'999}, ev::Tick{},
     Phase::waiting, 4},
    {"4 failures, 60 s", {.phase = Phase::waiting, .failures = 4, .failed_ms_ago = 60'000}, ev::Tick{}, Phase::asked,
     4, kLoad},
    {"5 failures, 59.999 s", {.phase = Phase::waiting, .failures = 5, .failed_ms_ago = 59'999}, ev::Tick{},
     Phase::waiting, 5},
    {"5000 failures, 60 s", {.phase = Phase::waiting, .failures = 5000, .failed_ms_ago = 60'000}, ev::Tick{},
     Phase::asked, 5000, kLoad},
    {"a failure just now, whatever the process does",
     {.phase = Phase::waiting, .failures = 1, .failed_ms_ago = 9'000, .responsive = false, .alive = false},
     ev::Tick{}, Phase::waiting, 1},

    // A web process that does not carry the load out is replaced.
    {"a moment to take it", {.phase = Phase::asked, .try_ms_ago = 999}, ev::Tick{}, Phase::asked, 0},
    {"not taken in a second: hung or stopped", {.phase = Phase::asked, .try_ms_ago = 1000}, ev::Tick{}, Phase::asked,
     0, kReplace},
    {"its policy asked: at work", {.phase = Phase::asked, .try_ms_ago = 999}, ev::PolicyAsked{}, Phase::asked, 0},
    {"at work, slow server", {.phase = Phase::loading, .try_ms_ago = 30'000, .taken = true}, ev::Tick{},
     Phase::loading, 0},
    {"stops answering", {.phase = Phase::loading, .try_ms_ago = 30'000, .taken = true},
     ev::ResponsivenessChanged{false}, Phase::asked, 0, kReplace},
    {"a process started for the load, still starting", {.phase = Phase::asked, .try_ms_ago = 20'000,
                                                        .process_ms_ago = 20'000},
     ev::Tick{}, Phase::asked, 0},
    {"a fresh process not answering, in its grace",
     {.phase = Phase::asked, .try_ms_ago = 4'999, .responsive = false, .process_ms_ago = 4'999}, ev::Tick{},
     Phase::asked, 0},
    {"a fresh process not answering after its grace",
     {.phase = Phase::asked, .try_ms_ago = 5'000, .responsive = false, .process_ms_ago = 5'000}, ev::Tick{},
     Phase::asked, 0, kReplace},
    {"asked again while the last fresh process starts", {.phase = Phase::asked, .try_ms_ago = 1000,
                                                         .process_ms_ago = 3000},
     ev::Tick{}, Phase::asked, 0},
    {"the shell's own end of a process", {.phase = Phase::asked, .try_ms_ago = 10, .process_ms_ago = 10},
     ev::ProcessEnded{true, kPlayer}, Phase::asked, 0},

    // A web process that ends by itself: its page again, at once the first time.
    {"the shown page's process ended", {.crashes = 0}, ev::ProcessEnded{false, "http://h/other"}, Phase::asked, 0,
     "load http://h/other"},
    {"the launcher's process ended before anything showed", {.alive = true}, ev::ProcessEnded{false, ""}, Phase::idle,
     0},
    {"ended under a try", {.phase = Phase::loading}, ev::ProcessEnded{false, "http://h/other"}, Phase::asked, 0,
     kLoad},
    {"ended again within a minute of its start", {.crashes = 1, .process_ms_ago = 59'999},
     ev::ProcessEnded{false, kPlayer}, Phase::waiting, 0},
    {"the next after 10 s", {.phase = Phase::waiting, .crashes = 2, .failed_ms_ago = 10'000, .alive = false},
     ev::Tick{}, Phase::asked, 0, kLoad},
    {"ran a minute: a new streak", {.crashes = 5, .process_ms_ago = 60'000}, ev::ProcessEnded{false, kPlayer},
     Phase::asked, 0, kLoad},
    {"ended while a failed try waits: the longer interval",
     {.phase = Phase::waiting, .failures = 3, .crashes = 1, .failed_ms_ago = 39'999, .alive = false}, ev::Tick{},
     Phase::waiting, 3},

    // Login challenges.
    {"with the pointer: the user answers", {.address = kWithLogin}, challenge(true), Phase::idle, 0, "user"},
    {"unattended: the address's credentials", {.address = kWithLogin}, challenge(false), Phase::idle, 0,
     "answer screen@hall:p\xC3\xA4ss"},
    {"unattended, refused before: none", {.address = kWithLogin}, challenge(false, 8443, true), Phase::idle, 0,
     "answer"},
    {"unattended, no credentials in the address", {}, challenge(false, 8080, false, "127.0.0.1"), Phase::idle, 0,
     "answer"},
    {"unattended, another host", {.address = kWithLogin}, challenge(false, 8443, false, "evil.example"), Phase::idle,
     0, "answer"},
    {"unattended, another port", {.address = kWithLogin}, challenge(false, std::nullopt), Phase::idle, 0, "answer"},
    {"unattended, a proxy", {.address = kWithLogin}, challenge(false, 8443, false, "signage.example", true),
     Phase::idle, 0, "answer"},
};

TEST(LoadSupervisor, TakesEachEventToTheNextStateAndAction) {
  for (const Row& row : kRows) {
    const auto step = shell::next_load_step(make(row.given), row.event, kNow);
    EXPECT_EQ(step.state.phase, row.phase) << row.what;
    EXPECT_EQ(step.state.failures, row.failures) << row.what;
    EXPECT_EQ(describe(step.action), row.action) << row.what;
  }
}

// Events in a row, each at its own time, from a quiet window.
struct Timed {
  int at_ms;
  LoadEvent event;
};

struct Story {
  std::vector<std::string> actions;  // each with its time: "12000 load ..."
  LoadState state;
};

Story play(const std::vector<Timed>& events, LoadState state = {}) {
  Story story;
  for (const Timed& t : events) {
    auto step = shell::next_load_step(std::move(state), t.event, kNow + milliseconds(t.at_ms));
    state = std::move(step.state);
    if (!std::holds_alternative<std::monostate>(step.action)) {
      story.actions.push_back(std::to_string(t.at_ms) + " " + describe(step.action));
    }
  }
  story.state = std::move(state);
  return story;
}

// Ticks every 250 ms from `from` up to `to`.
void tick(std::vector<Timed>& events, int from, int to) {
  for (int at = from; at <= to; at += 250) events.push_back({at, ev::Tick{}});
}

TEST(LoadSupervisor, APageRefreshingItselfKeepsTheTriesGoing) {
  // A 503 page that refreshes itself meets the server away: the refresh fails, the error page
  // shows, and the shell tries again once the interval is over.
  std::vector<Timed> events = {
      {0, ev::Asked{kPlayer}}, {100, ev::Started{}}, {200, ev::Committed{503}}, {300, ev::Finished{}},
      {3300, ev::Started{}},  // the page's own refresh
      {3400, ev::Failed{false}}, {3400, ev::Finished{}},
      {3500, ev::Started{}}, {3600, ev::Committed{0}}, {3700, ev::Finished{}},  // the error page
  };
  tick(events, 3750, 24'000);
  const Story story = play(events);
  EXPECT_EQ(story.actions, (std::vector<std::string>{"0 " + kLoad, "23500 " + kLoad})) << "after two failures: 20 s";
  EXPECT_EQ(story.state.phase, Phase::asked);
  EXPECT_EQ(story.state.failures, 2);
}

TEST(LoadSupervisor, ThePagesOwnNavigationWhileARetryWaitsEndsAsItsAnswer) {
  const std::vector<Timed> waiting = {{0, ev::Asked{kPlayer}}, {100, ev::Started{}}, {200, ev::Committed{503}},
                                      {300, ev::Finished{}}, {3000, ev::Started{}}};
  struct Ending {
    const char* what;
    std::vector<Timed> events;
    Phase phase;
    int failures;
  };
  const Ending endings[] = {
      {"fails", {{3100, ev::Failed{false}}}, Phase::waiting, 2},
      {"commits 200", {{3100, ev::Committed{200}}, {3200, ev::Finished{}}}, Phase::idle, 0},
      {"commits 503", {{3100, ev::Committed{503}}}, Phase::waiting, 2},
  };
  for (const Ending& ending : endings) {
    std::vector<Timed> events = waiting;
    events.insert(events.end(), ending.events.begin(), ending.events.end());
    const Story story = play(events);
    EXPECT_EQ(story.state.phase, ending.phase) << ending.what;
    EXPECT_EQ(story.state.failures, ending.failures) << ending.what;
    EXPECT_EQ(story.actions.size(), 1U) << ending.what;
  }
}

TEST(LoadSupervisor, TriesDuringALongOutageComeAtGrowingIntervals) {
  // Each try is refused at once; the error page follows each failure.
  std::vector<Timed> events = {{0, ev::Asked{kPlayer}}};
  for (int at = 0; at <= 400'000; at += 250) {
    events.push_back({at, ev::Tick{}});
  }
  LoadState state;
  std::vector<int> tries;
  for (const Timed& t : events) {
    auto step = shell::next_load_step(std::move(state), t.event, kNow + milliseconds(t.at_ms));
    state = std::move(step.state);
    if (std::holds_alternative<act::Load>(step.action)) {
      tries.push_back(t.at_ms);
      for (const LoadEvent& e : {LoadEvent{ev::Started{}}, LoadEvent{ev::Failed{false}}, LoadEvent{ev::Finished{}},
                                 LoadEvent{ev::Started{}}, LoadEvent{ev::Committed{0}}, LoadEvent{ev::Finished{}}}) {
        state = shell::next_load_step(std::move(state), e, kNow + milliseconds(t.at_ms)).state;
      }
    }
  }
  std::vector<int> gaps;
  for (std::size_t i = 1; i < tries.size(); ++i) gaps.push_back(tries[i] - tries[i - 1]);
  EXPECT_EQ(gaps, (std::vector<int>{10'000, 20'000, 40'000, 60'000, 60'000, 60'000, 60'000, 60'000}));
}

TEST(LoadSupervisor, ABrokenOffAnswerIsTriedAgainAndAFreshAskStartsOver) {
  const Story story = play({{0, ev::Asked{kPlayer}}, {100, ev::Started{}}, {200, ev::Committed{200}},
                            {300, ev::Failed{false}}, {300, ev::Finished{}}, {400, ev::Started{}},
                            {500, ev::Committed{0}}, {600, ev::Finished{}}, {10'300, ev::Tick{}},
                            {10'400, ev::Started{}}, {10'500, ev::Committed{500}}, {10'600, ev::Finished{}},
                            {12'000, ev::Asked{kPlayer + "&recovered=hang"}}});
  EXPECT_EQ(story.actions, (std::vector<std::string>{"0 " + kLoad, "10300 " + kLoad,
                                                     "12000 load " + kPlayer + "&recovered=hang"}));
  EXPECT_EQ(story.state.failures, 0);
}

TEST(LoadSupervisor, OnlyTheLoadAskedForMayOpenTheProgramsOwnPages) {
  LoadState state = make({.phase = Phase::asked, .address = "app://localhost/index.html"});
  EXPECT_TRUE(shell::is_pending_load(state, "app://localhost/index.html"));
  EXPECT_FALSE(shell::is_pending_load(state, "app://localhost/other.html"));
  state.phase = Phase::idle;
  EXPECT_FALSE(shell::is_pending_load(state, "app://localhost/index.html"));
}

}  // namespace
