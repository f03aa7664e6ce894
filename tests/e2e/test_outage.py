"""An unattended screen whose server goes away, answers with errors, or whose page's web process
dies: every load the program asked for is tried again until the server's page is shown, in the
real program against a test server whose port refuses and whose connections are reset while it
is down."""

import os
import signal
import sys
import time
import unittest

import harness as h

# From the moment the server answers again, its page is back within this: the next try comes
# within the longest interval, 60 s, and its load may be slow where every core is busy.
BACK_WITHIN = 120


def is_load(report):
    return report.get("event") == "load"


class Outages(h.PlayerCase):
    keep_alive = True

    def beat_by(self, since, deadline):
        """The time of the first heartbeat after `since`, which must come before `deadline`."""
        stamp, _ = self.server.wait_report(lambda r: h.is_beat(r) and r.get("ok"), deadline - time.monotonic(),
                                           since=since)
        return stamp

    def kill_web_processes(self):
        pids = h.web_processes(self.program.pid)
        self.assertTrue(pids, "no web process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)

    def test_started_during_an_outage_a_crash_before_the_first_beat_and_a_silence_during_an_outage(self):
        # Player mode started while the server's port refuses; the server comes up 30 s later.
        self.server.stop()
        self.connect_from_launcher()
        time.sleep(30)
        self.server.silent = True  # the page loads, but sends no heartbeat yet
        self.server.start()
        up = time.monotonic()
        loaded, _ = self.server.wait_report(is_load, BACK_WITHIN, since=up)

        # Its web process is killed before its first heartbeat: the page again, in a fresh process.
        killed = time.monotonic()
        self.kill_web_processes()
        again, _ = self.server.wait_request(h.is_player, 30, since=killed)
        self.server.wait_report(is_load, 60, since=again)
        self.server.silent = False
        self.beat_by(again, again + 60)

        # Heartbeats flow; then the page falls silent and the server goes away. The watchdog's
        # reload meets the outage; the server comes back 100 s later.
        self.beat_by(time.monotonic(), time.monotonic() + 60)
        self.server.silent = True
        self.server.stop()
        time.sleep(100)
        self.server.silent = False
        self.server.start()
        back = time.monotonic()
        reloaded, _ = self.server.wait_request(lambda p: h.is_player(p, recovered=True), BACK_WITHIN, since=back)
        self.beat_by(reloaded, back + BACK_WITHIN)
        print(f"start's page {loaded - up:.1f} s after the server came up, again {again - killed:.1f} s after "
              f"its process was killed; watchdog's reload {reloaded - back:.1f} s after the server came back",
              file=sys.stderr)

    def test_a_load_without_an_answer_is_given_up_and_tried_again(self):
        self.server.unanswered = 1
        self.connect_from_launcher()
        held, _ = self.server.wait_request(h.is_player, 60)
        again, _ = self.server.wait_request(h.is_player, 150, since=held + 1)
        # Given up after 60 s, tried again 10 s later: 70 s, and more where the machine is busy,
        # yet short of a load left for two minutes.
        self.assertGreaterEqual(again - held, 65.0)
        self.assertLessEqual(again - held, 100.0)
        self.beat_by(again, again + 60)


class ReadOnlyHome(h.PlayerCase):
    """A screen whose home cannot be written: the choice lives in the login session's folder, and
    the start-at-login entry written once is left as it is."""

    keep_alive = True
    start_in_set_up = False  # started below, with folders it cannot write

    def setUp(self):
        super().setUp()
        self.read_only = []

    def tearDown(self):
        h.writable_again(self.read_only)
        super().tearDown()

    def start_read_only(self, folders):
        self.read_only = folders
        self.program, _ = h.start_read_only(self.display, self.profile, folders, args=[self.marker])

    def beats_after(self, since, timeout):
        return self.server.wait_report(lambda r: h.is_beat(r) and r.get("ok"), timeout, since=since)[0]

    def test_unattended_starts_on_a_read_only_home(self):
        data, machine = self.profile.paths["data"], self.profile.paths["config-dirs"]
        user = os.path.dirname(self.profile.user_autostart)

        # The operator connects once; the profile and the machine-wide folder cannot be written.
        # The page answers 200 and never beats: it is left as it is.
        self.start_read_only([data, machine])
        self.server.silent = True
        self.connect_from_launcher()
        started, path = self.server.wait_request(h.is_player, 60)
        self.server.wait_report(is_load, 60, since=started)
        self.assertTrue(os.path.exists(self.profile.user_autostart))
        time.sleep(120)
        self.assertEqual([p for _, p in self.server.requests if p.startswith("/player/")], [path])
        self.assertEqual(self.program.close(), 0)
        h.writable_again(self.read_only)

        # Next start, and now the user's autostart folder cannot be written either, with the entry
        # enable would write already there: the countdown reaches `start`. /player/ answers 502
        # for 40 s after that start.
        self.server.silent = False
        self.server.player_status = 502
        again = time.monotonic()
        self.start_read_only([data, machine, user])
        started, _ = self.server.wait_request(h.is_player, 120, since=again)
        time.sleep(max(0.0, started + 40 - time.monotonic()))
        self.server.player_status = 200
        switched = time.monotonic()
        self.beats_after(switched, BACK_WITHIN)
        tries = [t for t, p in self.server.requests if h.is_player(p) and started <= t < switched]
        self.assertGreaterEqual(len(tries), 2, "the 502 was not tried again")
        gaps = [later - earlier for earlier, later in zip(tries, tries[1:])]
        self.assertGreaterEqual(min(gaps), 9.0, f"tried again too soon: {gaps}")

        # restart_app during an outage: the restarted program's countdown start meets it, and its
        # player page is back once the server is.
        self.server.orders.append({"action": "run", "code": "await new Promise(r => setTimeout(r, 3000));"
                                                            "await call('restart_app', {});"})
        h.wait_for(lambda: not self.server.orders, 60, what="the restart order to be fetched")
        self.server.stop()
        away = time.monotonic()
        self.assertEqual(self.program.wait(60), 0)
        successor = self.wait_for_successor()
        successor.window()
        time.sleep(max(0.0, away + 30 - time.monotonic()))
        self.server.start()
        back = time.monotonic()
        self.beats_after(back, BACK_WITHIN)
        self.assertTrue(successor.running())


if __name__ == "__main__":
    unittest.main()
