"""From the launcher page to an unattended screen: player mode, the bridge's checks and a restart,
in the real program against a server on 127.0.0.1. The watchdog's recoveries: test_recovery."""

import os
import shutil
import time
import unittest
import urllib.parse

import harness as h

ACL = "Command player_alive not allowed by ACL"


class PlayerRoad(h.PlayerCase):
    program_args = ("two words", "")

    def test_player_road(self):
        window = self.connect_from_launcher()

        start, path = self.server.wait_request(h.is_player, 60)
        _, loaded = self.server.wait_report(lambda r: r.get("event") == "load", 60)
        self.assertEqual(loaded["bridge"], "object")
        self.assertEqual(loaded["cursor"], "none")
        _, beat = self.server.wait_report(lambda r: r.get("command") == "player_alive", 60)
        self.assertEqual((beat["ok"], beat["value"]), (True, None))
        # The watchdog thread runs now; neither it nor the main thread renames the process.
        self.assertEqual(h.process_name(self.program.pid), "vantoma")
        self.assertNotIn("main", h.thread_names(self.program.pid))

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
            probed, result = reporter.wait_report(lambda r: r.get("event") == "probe", 60)
            self.assertEqual((result["ok"], result["error"]), (False, ACL), probe)
            self.server.wait_report(lambda r: r.get("event") == "load", 60, since=probed)

        # The cursor stayed hidden over every page the window loaded since player mode began.
        self.assert_cursor_hidden_on_every_load(3)

        # restart_app: a new process with the same arguments shows the launcher page, whose stored
        # screen choice connects by itself after the countdown.
        old_args = h.command_line(self.program.pid)
        asked = time.monotonic()
        self.server.orders.append({"action": "restart"})
        self.assertEqual(self.program.wait(60), 0)
        successor = self.wait_for_successor()
        self.assertEqual(h.command_line(successor.pid), old_args)
        successor.window()
        again, _ = self.server.wait_request(h.is_player, 120, since=asked)
        self.assertGreaterEqual(again - asked, 9.0, "connected before the countdown ran out")
        # In player mode again; tearDown then closes its full-screen window.
        self.server.wait_report(h.is_beat, 60, since=again)

    def test_dialogs_on_the_unattended_screen_are_answered_at_once(self):
        window = self.connect_from_launcher()
        self.server.wait_report(h.is_beat, 60)
        # A frame of another origin, a third-party widget say, that asks too.
        self.other.pages["/asks"] = ("<!doctype html><script>alert('from a frame');"
                                     "fetch('/report', {method: 'POST', body: JSON.stringify({event: 'asked'})});"
                                     "</script>")
        since = time.monotonic()
        self.server.orders.append({"action": "run", "code": f"""
            const answers = [alert('a'), confirm('c'), prompt('p', 'given'), window.print()];
            await report({{event: 'dialogs', answers: answers.map(a => a === undefined ? '<undefined>' : a)}});
            const frame = document.createElement('iframe');
            frame.src = '{self.other.origin}/asks';
            document.body.appendChild(frame);"""})
        _, dialogs = self.server.wait_report(lambda r: r.get("event") == "dialogs", 60, since=since)
        self.assertEqual(dialogs["answers"], ["<undefined>", False, None, "<undefined>"])
        self.other.wait_report(lambda r: r.get("event") == "asked", 60, since=since)
        # The page beats on, no dialog covers it, and no window of a dialog came.
        self.server.wait_report(h.is_beat, 60, since=time.monotonic())
        self.assertEqual(h.pixel(self.display, window, 10, 10), (0x11, 0x22, 0x33))
        self.assertEqual(h.client_windows(self.display), [window])



class RestartOfACopy(h.PlayerCase):
    """The program run from a copy of its executable, which the test may replace."""

    start_in_set_up = False

    def start_copy_in_player_mode(self, env=None):
        copy = h.copy_program(self.profile.root)
        self.program = self.start_program(executable=copy, env=env)
        self.connect_from_launcher()
        self.server.wait_report(lambda r: r.get("command") == "player_alive", 60)
        return copy

    def test_restart_that_cannot_start_the_program_does_not_end_as_success(self):
        copy = self.start_copy_in_player_mode()
        os.remove(copy)
        self.server.orders.append({"action": "restart"})
        self.assertEqual(self.program.wait(60), 1)
        lines = self.program.error_output().strip().splitlines()
        self.assertTrue(lines and lines[-1].startswith("Vantoma: restart failed: cannot start " + copy), lines)
        self.assertEqual([p for p in h.processes_with_marker(self.marker) if p != self.program.pid], [])

    def test_restarted_process_gets_only_standard_input_output_and_error(self):
        report = os.path.join(self.profile.root, "descriptors")
        copy = self.start_copy_in_player_mode(env={"VANTOMA_FD_REPORT": report})
        # The new process lists its descriptors as the first thing it does.
        replacement = copy + ".new"
        shutil.copy(h.FD_REPORTER, replacement)
        os.replace(replacement, copy)
        self.server.orders.append({"action": "restart"})
        self.assertEqual(self.program.wait(60), 0)
        h.wait_for(lambda: os.path.exists(report), 60, what="the new process's descriptors")
        with open(report) as f:
            lines = f.read().splitlines()
        self.assertEqual(sorted(int(line.split(" ", 1)[0]) for line in lines), [0, 1, 2], lines)


if __name__ == "__main__":
    unittest.main()
