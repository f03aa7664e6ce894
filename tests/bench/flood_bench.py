"""How soon the window answers a window manager's ping while a page of another origin floods the
page bridge with calls that are refused: 1,000 calls with command names of 1 MiB and 300 with
arguments just within the bound, 64 in flight at a time. The window is pinged every 20 ms, first
for a few seconds while only the player page runs, then through each flood.

    python3 tests/bench/flood_bench.py [BUILD_DIR] [--names N] [--args N] [--rounds R]
"""

import argparse
import os
import statistics
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness as h  # noqa: E402
import test_bridge  # noqa: E402


class Bench:
    def __init__(self, build):
        h.EXECUTABLE = os.path.join(build, "src", "vantoma")
        self.ping_program = os.path.join(build, "tests", "e2e", "vantoma_ping")
        self.display, self.profile = h.Display(), h.Profile()
        self.server, self.other = h.Server(), h.Server("127.0.0.2")
        self.other.pages["/flood"] = test_bridge.FLOOD_PAGE
        self.program = None
        self.window = None
        self.player_url = None

    def start_player(self):
        """The real program in player mode, reached through its launcher page."""
        self.program = h.Program(self.display, self.profile)
        case = h.ProgramCase()
        case.display = self.display
        self.window = case.focus_address_field(self.program)
        h.xdotool(self.display, "type", "--delay", "15", self.server.origin)
        # "Als Bildschirm", start-at-login unticked, "Verbinden".
        h.xdotool(self.display, "key", "Tab", "Tab", "space", "Tab", "space", "Tab", "Return")
        _, path = self.server.wait_request(lambda p: h.is_player(p), 60)
        self.player_url = self.server.origin + path
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 60)
        time.sleep(3)  # the switch to full screen and the first loads settle

    def pinged(self, action):
        """The pings' waits while `action` runs, and what `action` gives."""
        pinger = test_bridge.Pinger(self.display, self.window, drain=60, program=self.ping_program)
        try:
            result = action()
        finally:
            pings = pinger.stop()
        return pings, result

    def flood(self, names, args):
        since = time.monotonic()
        back = urllib.parse.quote(self.player_url, safe="")
        self.server.orders.append({"action": "go", "url": f"{self.other.origin}/flood?names={names}&args={args}"
                                                          f"&back={back}"})
        flood = self.other.wait_report(lambda r: r.get("event") == "flood", 3600, since=since)[1]
        if flood["counts"] != {"name": names, "args": args} or flood["wrong"]:
            raise SystemExit(f"the flood was not answered as it should be: {flood}")
        # Back on the player page before the next round.
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 120, since=since)
        return flood["seconds"]

    def close(self):
        if self.program:
            self.program.kill()
        self.other.close()
        self.server.close()
        self.display.close()
        self.profile.close()


def figures(pings):
    waits = sorted(pings["waits_ms"])
    lost = pings["sent"] - pings["answered"]
    p99 = waits[min(len(waits) - 1, int(len(waits) * 0.99))] if waits else float("nan")
    median = statistics.median(waits) if waits else float("nan")
    return (f"{pings['sent']} pings, {lost} unanswered, median {median:.1f} ms, 99th percentile {p99:.1f} ms, "
            f"longest {pings['longest_ms']:.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--names", type=int, default=1000)
    parser.add_argument("--args", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()

    bench = Bench(options.build)
    idle, flooded, longest = [], [], []
    try:
        bench.start_player()
        for round_number in range(1, options.rounds + 1):
            pings, _ = bench.pinged(lambda: time.sleep(5))
            idle.extend(pings["waits_ms"])
            print(f"round {round_number}, player page only: {figures(pings)}", flush=True)
            pings, seconds = bench.pinged(lambda: bench.flood(options.names, options.args))
            flooded.extend(pings["waits_ms"])
            longest.append(pings["longest_ms"])
            print(f"round {round_number}, flood of {options.names + options.args} calls in {seconds:.1f} s: "
                  f"{figures(pings)}", flush=True)
    finally:
        bench.close()

    def summary(waits):
        waits = sorted(waits)
        return (f"median {statistics.median(waits):.1f} ms, "
                f"99th percentile {waits[min(len(waits) - 1, int(len(waits) * 0.99))]:.1f} ms")
    print(f"{options.names} calls with names of 1 MiB and {options.args} with arguments just within 1 MiB per flood, "
          f"64 in flight, {options.rounds} rounds; a ping every 20 ms")
    print(f"answer to a ping, player page only:  {summary(idle)}")
    print(f"answer to a ping, during the floods: {summary(flooded)}, longest {max(longest):.1f} ms")


if __name__ == "__main__":
    main()
