"""Mean round trip of player_alive through the program's page bridge, against the engine's floor:
a bare WebKitGTK script message with reply. Both run on the same X display in one run, in
alternating rounds of sequential calls, so that a busy moment of the machine falls on both.

    python3 tests/bench/bridge_bench.py [BUILD_DIR] [--calls N] [--rounds R]
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness as h  # noqa: E402

# Warms up, then times `calls` sequential calls of `send`: the mean in milliseconds.
LOOP = """
async function measure(send, calls) {
  for (let i = 0; i < 500; ++i) await send();
  const start = performance.now();
  for (let i = 0; i < calls; ++i) await send();
  return (performance.now() - start) / calls;
}
"""

FLOOR_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
""" + LOOP + """
const calls = Number(new URLSearchParams(location.search).get('calls'));
measure(() => window.webkit.messageHandlers.floor.postMessage({}), calls).then(mean =>
  fetch('/report', {method: 'POST', body: JSON.stringify({event: 'floor', mean})}));
</script></body></html>
"""


class Bench:
    def __init__(self, build, calls):
        h.EXECUTABLE = os.path.join(build, "src", "vantoma")
        self.floor_program = os.path.join(build, "tests", "bench", "bridge_floor")
        self.calls = calls
        self.display, self.profile, self.server = h.Display(), h.Profile(), h.Server()
        self.server.pages["/floor"] = FLOOR_PAGE
        self.program = None

    def start_player(self):
        """The real program in player mode, reached through its launcher page."""
        self.program = h.Program(self.display, self.profile)
        case = h.ProgramCase()
        case.display = self.display
        case.focus_address_field(self.program)
        h.xdotool(self.display, "type", "--delay", "15", self.server.origin)
        # "Als Bildschirm", start-at-login unticked, "Verbinden".
        h.xdotool(self.display, "key", "Tab", "Tab", "space", "Tab", "space", "Tab", "Return")
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 60)
        time.sleep(3)  # the switch to full screen and the first loads settle

    def bridge_round(self):
        since = time.monotonic()
        self.server.orders.append({"action": "run", "code": LOOP + f"""
            const mean = await measure(() => window.vantoma.invoke('player_alive', {{}}), {self.calls});
            await report({{event: 'bridge', mean}});"""})
        return self.server.wait_report(lambda r: r.get("event") == "bridge", 600, since=since)[1]["mean"]

    def floor_round(self):
        since = time.monotonic()
        floor = subprocess.Popen([self.floor_program, f"{self.server.origin}/floor?calls={self.calls}"],
                                 env=self.profile.env(self.display), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            return self.server.wait_report(lambda r: r.get("event") == "floor", 600, since=since)[1]["mean"]
        finally:
            floor.kill()
            floor.wait()

    def close(self):
        if self.program:
            self.program.kill()
        self.server.close()
        self.display.close()
        self.profile.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--calls", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()

    bench = Bench(options.build, options.calls)
    bridge, floor = [], []
    try:
        bench.start_player()
        for round_number in range(1, options.rounds + 1):
            floor.append(bench.floor_round())
            bridge.append(bench.bridge_round())
            print(f"round {round_number}: program's bridge {bridge[-1] * 1000:.1f} µs, "
                  f"engine floor {floor[-1] * 1000:.1f} µs, ratio {bridge[-1] / floor[-1]:.3f}", flush=True)
    finally:
        bench.close()

    mean_bridge, mean_floor = sum(bridge) / len(bridge), sum(floor) / len(floor)
    print(f"{options.calls} sequential calls per round, {options.rounds} rounds")
    print(f"program's bridge (player_alive):       {mean_bridge * 1000:.1f} µs per call")
    print(f"engine floor (script message, reply):  {mean_floor * 1000:.1f} µs per call")
    print(f"ratio:                                 {mean_bridge / mean_floor:.3f}")


if __name__ == "__main__":
    main()
