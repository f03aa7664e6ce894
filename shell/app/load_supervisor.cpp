#include "shell/app/load_supervisor.h"

#include <algorithm>

#include "url/detail/percent_encoding.h"
#include "url/url.h"

namespace shell {
namespace {

using Clock = LoadState::Clock;
using Phase = LoadState::Phase;

Clock::duration interval_after(int failures) {
  if (failures <= 0) return Clock::duration::zero();
  Clock::duration interval = kFirstRetryAfter;
  for (int i = 1; i < failures && interval < kLongestRetryAfter; ++i) interval *= 2;
  return std::min<Clock::duration>(interval, kLongestRetryAfter);
}

bool trying(const LoadState& s) { return s.phase == Phase::asked || s.phase == Phase::loading; }

// Asks the view for the target; a view without a web process starts a fresh one for it.
LoadAction ask_view(LoadState& s, Clock::time_point now) {
  s.phase = Phase::asked;
  s.try_began = now;
  s.taken = false;
  s.error_page_next = false;
  if (!s.process_alive) {
    s.process_alive = true;
    s.process_started = now;
  }
  return load_action::Load{s.target};
}

LoadAction replace_process(LoadState& s, Clock::time_point now) {
  s.process_alive = false;
  s.responsive = true;
  auto load = std::get<load_action::Load>(ask_view(s, now));
  return load_action::EndProcessAndLoad{std::move(load.uri)};
}

void try_failed(LoadState& s, Clock::time_point now) {
  s.phase = Phase::waiting;
  s.failed_at = now;
  ++s.failures;
}

// What the deadlines of the state call for now.
LoadAction on_clock(LoadState& s, Clock::time_point now) {
  if (s.phase == Phase::waiting) {
    return now - s.failed_at >= retry_interval(s.failures, s.crashes) ? ask_view(s, now) : LoadAction{};
  }
  if (!trying(s)) return {};
  const bool settled = !s.process_started || now - *s.process_started >= kFreshProcessGrace;
  if (!settled) return {};
  if (!s.responsive) return replace_process(s, now);
  // Only a process that was running when the load was asked for is held to the short deadline:
  // one started for it may take long to start on a busy machine.
  const bool ran_before = !s.process_started || *s.process_started < s.try_began;
  if (ran_before && !s.taken && now - s.try_began >= kTakeLoadWithin) return replace_process(s, now);
  if (now - s.try_began >= kAnswerWithin) {
    try_failed(s, now);
    return load_action::StopLoading{};
  }
  return {};
}

int crash_streak(const LoadState& s, Clock::time_point now) {
  const bool short_lived = s.process_started && now - *s.process_started < kSteadyProcess;
  return short_lived ? s.crashes + 1 : 1;
}

LoadAction answer(const LoadState& s, const load_event::Challenge& challenge) {
  if (challenge.pointer_shown) return load_action::LetUserAnswer{};
  // The address's credentials go only to the origin they were written for, and only once: a
  // server that refuses them gets no second try that would end in the same refusal.
  auto address = url::Url::parse(s.address);
  if (challenge.retry || challenge.proxy || !address || (address->username().empty() && address->password().empty())) {
    return load_action::AnswerChallenge{};
  }
  const url::Origin origin = address->origin();
  if (origin.is_opaque() || origin.scheme() != challenge.scheme || origin.host() != challenge.host ||
      origin.port() != challenge.port) {
    return load_action::AnswerChallenge{};
  }
  return load_action::AnswerChallenge{url::detail::percent_decode(address->username()),
                                      url::detail::percent_decode(address->password())};
}

struct Apply {
  LoadState& s;
  Clock::time_point now;

  LoadAction operator()(const load_event::Asked& e) {
    s.address = e.uri;
    s.target = e.uri;
    s.failures = 0;
    return ask_view(s, now);
  }
  LoadAction operator()(const load_event::PolicyAsked&) {
    if (trying(s)) s.taken = true;
    return {};
  }
  LoadAction operator()(const load_event::Started&) {
    // The engine's error page after a failure is no try.
    if (std::exchange(s.error_page_next, false)) return {};
    switch (s.phase) {
      case Phase::idle:
        return {};
      case Phase::asked:
      case Phase::loading:
        s.taken = true;
        s.phase = Phase::loading;
        return {};
      case Phase::shown:
      case Phase::waiting:
        // The page navigates on by itself: a try like the shell's own.
        s.phase = Phase::loading;
        s.try_began = now;
        return {};
    }
    return {};
  }
  LoadAction operator()(const load_event::Redirected&) {
    if (trying(s)) s.taken = true;
    return {};
  }
  LoadAction operator()(const load_event::Committed& e) {
    if (s.phase != Phase::loading) return {};
    if (e.status >= 100 && e.status < 500) {
      s.phase = Phase::shown;
    } else if (e.status >= 500) {
      try_failed(s, now);
    }
    return {};
  }
  LoadAction operator()(const load_event::Failed& e) {
    if (e.cancelled) return {};
    s.error_page_next = true;
    if (s.phase == Phase::loading || s.phase == Phase::shown) try_failed(s, now);
    return {};
  }
  LoadAction operator()(const load_event::Finished&) {
    if (s.phase == Phase::shown) {
      s.phase = Phase::idle;
      s.failures = 0;
    }
    return {};
  }
  LoadAction operator()(const load_event::ProcessEnded& e) {
    // The shell ends a process only to replace it, and has counted that already.
    if (e.by_shell) return {};
    s.process_alive = false;
    s.error_page_next = false;
    s.crashes = crash_streak(s, now);
    if (s.phase == Phase::idle) {
      if (e.shown_uri.empty()) return {};
      s.target = e.shown_uri;
      s.failures = 0;
    }
    s.phase = Phase::waiting;
    s.failed_at = now;
    return {};
  }
  LoadAction operator()(const load_event::ResponsivenessChanged& e) {
    s.responsive = e.responsive;
    return {};
  }
  LoadAction operator()(const load_event::Tick&) { return {}; }
  LoadAction operator()(const load_event::Challenge& e) { return answer(s, e); }
};

}  // namespace

Clock::duration retry_interval(int failures, int crashes) {
  return std::max(interval_after(failures), interval_after(crashes - 1));
}

LoadStep next_load_step(LoadState state, const LoadEvent& event, Clock::time_point now) {
  LoadAction action = std::visit(Apply{state, now}, event);
  if (std::holds_alternative<std::monostate>(action)) action = on_clock(state, now);
  return {std::move(state), std::move(action)};
}

bool needs_ticks(const LoadState& state) { return trying(state) || state.phase == Phase::waiting; }

bool is_pending_load(const LoadState& state, const std::string& uri) { return trying(state) && state.target == uri; }

}  // namespace shell
