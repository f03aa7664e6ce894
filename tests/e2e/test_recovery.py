"""An unattended screen through one fault after another, in one run of the real program: the
watchdog's reload must get through whatever state the page's web process is in, and a web process
that dies takes the page with it only for a moment."""

import os
import signal
import sys
import time
import unittest

import harness as h


def resources(pid):
    """(threads, descriptors) of a process."""
    return len(os.listdir(f"/proc/{pid}/task")), len(os.listdir(f"/proc/{pid}/fd"))


def settled_resources(pid, timeout=60, steady=2.0):
    """`resources` once they have not changed for `steady` seconds."""
    deadline = time.monotonic() + timeout
    value, since = resources(pid), time.monotonic()
    while time.monotonic() - since < steady:
        if time.monotonic() > deadline:
            raise AssertionError(f"threads and descriptors of {pid} did not settle: {value}")
        time.sleep(0.2)
        now = resources(pid)
        if now != value:
            value, since = now, time.monotonic()
    return value


def zombies(pid):
    return [child for child in h.child_processes(pid) if h.process_state(child) == "Z"]


class Recovery(h.PlayerCase):
    def setUp(self):
        super().setUp()
        self.stopped = []

    def tearDown(self):
        for pid in self.stopped:
            h.kill_quietly(pid)
        super().tearDown()

    def next_beat(self, since):
        """Waits for a heartbeat of the page after `since`."""
        self.server.wait_report(lambda r: h.is_beat(r) and r.get("ok"), 60, since=since)

    def hang(self):
        self.server.orders.append({"action": "hang"})
        hung, _ = self.server.wait_report(lambda r: r.get("event") == "hanging", 60, since=time.monotonic())
        return hung

    def touch(self, window):
        """Pointer moves and Space presses over the window, as a passer-by would, for about 5 s."""
        x, y, width, height = h.window_geometry(self.display, window)
        for i in range(20):
            h.xdotool(self.display, "mousemove", str(x + width * (i + 1) // 22), str(y + height * (i % 5 + 1) // 7))
            h.xdotool(self.display, "key", "space")
            time.sleep(0.25)

    def signal_web_processes(self, number):
        pids = h.web_processes(self.program.pid)
        self.assertTrue(pids, "no web process")
        for pid in pids:
            os.kill(pid, number)
        return pids

    def test_recovers_from_every_fault_in_turn(self):
        window = self.connect_from_launcher()
        self.server.wait_request(h.is_player, 60)
        self.next_beat(0.0)

        def silent():
            self.server.silent = True
            return time.monotonic()

        def hang_with_input():
            hung = self.hang()
            self.touch(window)
            return hung

        def stop():
            since = time.monotonic()
            self.stopped = self.signal_web_processes(signal.SIGSTOP)
            return since

        def kill():
            since = time.monotonic()
            self.signal_web_processes(signal.SIGKILL)
            return since

        def loaded_again_at_once(killed):
            """A killed web process is not left to the watchdog: the page it showed is loaded again,
            long before the watchdog's 46 s, even where a new web process is slow to start."""
            shown = [path for stamp, path in self.server.requests if stamp < killed and h.is_player(path, True)][-1]
            stamp, path = self.server.wait_request(lambda p: p.startswith("/player/"), 30, since=killed)
            self.assertEqual(path, shown)
            self.next_beat(stamp)
            return stamp, stamp - killed

        watchdog = self.assert_recovered_within_window
        faults = [("heartbeats stop", silent, watchdog), ("script hangs", self.hang, watchdog),
                  ("script hangs, input arrives", hang_with_input, watchdog),
                  ("web process stopped", stop, watchdog), ("web process killed", kill, loaded_again_at_once),
                  ("script hangs again", self.hang, watchdog)]
        recovered = 0.0
        for name, fault, recovery in faults:
            self.next_beat(recovered)
            try:
                recovered, silence = recovery(fault())
                # A stopped web process is ended, not left behind; none is left unreaped.
                for pid in self.stopped:
                    h.wait_for(lambda: h.process_state(pid) is None, 60, what=f"web process {pid} to end")
                self.assertEqual(zombies(self.program.pid), [])
            except AssertionError as error:
                raise AssertionError(f"{name}: {error}") from error
            self.stopped = []
            since = "the last heartbeat" if recovery is watchdog else "the fault"
            print(f"{name}: reloaded {silence:.1f} s after {since}", file=sys.stderr)
            if fault is silent:
                # Counted here, just after a reload like the last count: by now the start-up's own
                # work is over (WebKit opens its memory monitor's files, GLib's worker threads
                # for the launcher page idle out), and every fault after this one replaces the web process.
                before = settled_resources(self.program.pid)

        self.assert_cursor_hidden_on_every_load(len(faults) + 1)
        self.assertEqual(settled_resources(self.program.pid), before, "(threads, descriptors)")


if __name__ == "__main__":
    unittest.main()
