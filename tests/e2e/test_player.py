"""From the launcher page to an unattended screen: player mode, the bridge's checks, the
watchdog's recoveries and a restart, in the real program against a server on 127.0.0.1."""

import os
import time
import unittest
import urllib.parse

import harness as h

ACL = "Command player_alive not allowed by ACL"


def is_player(path, recovered=False):
    parts = urllib.parse.urlsplit(path)
    pairs = urllib.parse.parse_qsl(parts.query)
    expected = [("app", "windows"), ("appVersion", "0.2.4")] + ([("recovered", "hang")] if recovered else [])
    return parts.path == "/player/" and pairs == expected


class PlayerRoad(h.PlayerCase):
    program_args = ("two words", "")

    def connect_from_launcher(self):
        return super().connect_from_launcher("  " + self.server.origin + "//")

    def last_beat_before(self, stamp):
        beats = [t for t, r in self.server.reports
                 if r.get("command") == "player_alive" and r.get("ok") and t < stamp]
        self.assertTrue(beats, "no heartbeat before the silence")
        return beats[-1]

    def assert_recovered_within_window(self, since):
        stamp, _ = self.server.wait_request(lambda p: is_player(p, recovered=True), 75, since=since)
        self.server.silent = False
        silence = stamp - self.last_beat_before(stamp)
        # The page is reloaded at the first 10-second check that finds the stamp 46 s old.
        self.assertGreaterEqual(silence, 45.0)
        self.assertLessEqual(silence, 58.5)
        # The reloaded page beats again and is answered.
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok")
                                and "recovered=hang" in r["page"], 20, since=stamp)
        return stamp

    def test_player_road(self):
        window = self.connect_from_launcher()

        start, path = self.server.wait_request(is_player, 30)
        _, loaded = self.server.wait_report(lambda r: r.get("event") == "load", 20)
        self.assertEqual(loaded["bridge"], "object")
        self.assertEqual(loaded["cursor"], "none")
        _, beat = self.server.wait_report(lambda r: r.get("command") == "player_alive", 20)
        self.assertEqual((beat["ok"], beat["value"]), (True, None))

        states = h.window_states(self.display, window)
        self.assertIn("_NET_WM_STATE_FULLSCREEN", states)
        self.assertIn("_NET_WM_STATE_ABOVE", states)
        self.assertEqual(h.window_geometry(self.display, window)[2:], (self.display.width, self.display.height))
        self.assertTrue(os.path.exists(self.profile.machine_autostart), "start-at-login was ticked")

        # A page of the server outside /player/, and a player page of another origin, are refused.
        player_url = self.server.origin + path
        for probe in (self.server.origin + "/elsewhere", self.other.origin + "/player/"):
            target = probe + "?probe=1&back=" + urllib.parse.quote(player_url, safe="")
            self.server.orders.append({"action": "go", "url": target})
            reporter = self.server if probe.startswith(self.server.origin) else self.other
            _, result = reporter.wait_report(lambda r: r.get("event") == "probe", 20)
            self.assertEqual((result["ok"], result["error"]), (False, ACL), probe)
            self.server.wait_report(lambda r: r.get("event") == "load", 20, since=time.monotonic() - 0.5)

        # 1. The script merely stops sending heartbeats.
        self.server.silent = True
        recovered = self.assert_recovered_within_window(time.monotonic())

        # 2. The script hangs in an endless loop.
        self.server.wait_report(lambda r: r.get("command") == "player_alive", 20, since=recovered + 0.1)
        self.server.orders.append({"action": "hang"})
        hung, _ = self.server.wait_report(lambda r: r.get("event") == "hanging", 20)
        recovered = self.assert_recovered_within_window(hung)

        # 3. The web process is killed.
        self.server.wait_report(lambda r: r.get("command") == "player_alive", 20, since=recovered + 0.1)
        killed = time.monotonic()
        for pid in h.web_processes(self.program.pid):
            h.kill_quietly(pid)
        self.assert_recovered_within_window(killed)

        # The cursor stayed hidden over every page the window loaded since player mode began.
        loads = [r for _, r in self.server.reports if r.get("event") == "load"]
        self.assertGreaterEqual(len(loads), 5)
        self.assertEqual({r["cursor"] for r in loads}, {"none"})

        # restart_app: a new process with the same arguments shows the launcher page, whose stored
        # screen choice connects by itself after the countdown.
        old_args = h.command_line(self.program.pid)
        asked = time.monotonic()
        self.server.orders.append({"action": "restart"})
        self.assertEqual(self.program.wait(30), 0)
        successors = h.wait_for(lambda: [p for p in h.processes_with_marker(self.marker) if p != self.program.pid],
                                20, what="the restarted process")
        self.assertEqual(len(successors), 1)
        self.assertEqual(h.command_line(successors[0]), old_args)
        h.find_window(self.display, successors[0], 60)
        again, _ = self.server.wait_request(is_player, 40, since=asked)
        self.assertGreaterEqual(again - asked, 9.0, "connected before the countdown ran out")
        self.assertFalse([r for t, r in self.server.reports if t >= asked and r.get("event") == "restart answered"])


    def test_restart_that_cannot_start_the_program_does_not_end_as_success(self):
        self.program.kill()
        copy = h.copy_program(self.profile.root)
        self.program = h.Program(self.display, self.profile, args=[self.marker], executable=copy)
        self.connect_from_launcher()
        self.server.wait_report(lambda r: r.get("command") == "player_alive", 30)
        os.remove(copy)
        self.server.orders.append({"action": "restart"})
        self.assertEqual(self.program.wait(30), 1)
        lines = self.program.error_output().strip().splitlines()
        self.assertTrue(lines and lines[-1].startswith("Vantoma: restart failed: cannot start " + copy), lines)
        self.assertEqual([p for p in h.processes_with_marker(self.marker) if p != self.program.pid], [])


if __name__ == "__main__":
    unittest.main()
