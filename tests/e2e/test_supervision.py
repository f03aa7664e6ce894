"""The loads of an unattended screen against a server that is neither simply up nor simply down:
maintenance pages that refresh themselves, answers that break off half-way, a login challenge, a
long spell of errors. A load the program asked for goes on until a page of the server is shown,
whoever started the navigation that brought it, and no dialog waits on a screen nobody operates."""

import sys
import time
import unittest

import harness as h

# From the moment the server answers whole again, its page is back within this.
BACK_WITHIN = 120
# The waits between the tries of a load that keeps failing.
RETRY_INTERVALS = (10, 20, 40, 60, 60)
# A try may come this much later than its interval on a machine with every core busy.
LATE = 15.0

MAINTENANCE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Wartung</title>{refresh}</head>
<body><p>Wegen Wartungsarbeiten nicht erreichbar.</p></body></html>"""
SELF_REFRESH = {
    "meta": '<meta http-equiv="refresh" content="3">',
    "script": "<script>setTimeout(() => location.reload(), 3000);</script>",
}

# The player page, for an address with credentials: a path alone would take them over from the
# page's URL, and a fetch of a URL with credentials is refused.
PLAYER_PAGE_WITHOUT_CREDENTIALS = h.PLAYER_PAGE.replace("fetch('/", "fetch(location.origin + '/")

LOGIN_COLOUR = (0x5A, 0x1E, 0x2D)
LOGIN_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Anmeldung</title></head>
<body style="margin:0;height:100vh;background:#5a1e2d"><p>Anmeldung erforderlich</p>
<script>fetch('/report', {method: 'POST', body: JSON.stringify({event: 'login page', page: location.href})});</script>
</body></html>"""


def is_player_path(path):
    return path.startswith("/player/")


class Supervision(h.PlayerCase):
    keep_alive = True

    def beat_by(self, since, deadline):
        """The first heartbeat after `since`, which must come before `deadline`, answered null."""
        stamp, beat = self.server.wait_report(h.is_beat, deadline - time.monotonic(), since=since)
        self.assertEqual((beat["ok"], beat["value"]), (True, None))
        return stamp

    def next_request(self, after, timeout):
        """The time of the first request for /player/ after `after`."""
        return self.server.wait_request(is_player_path, timeout, since=after + 1e-6)[0]

    def colours(self, window):
        """The colours at the corners and in the middle of the window."""
        _, _, width, height = h.window_geometry(self.display, window)
        points = [(10, 10), (width - 10, 10), (width // 2, height // 2), (width // 2, height // 3),
                  (10, height - 10), (width - 10, height - 10)]
        return [h.pixel(self.display, window, x, y) for x, y in points]

    def maintenance_then_outage(self, refresh):
        self.server.player_status = 503
        self.server.error_page = MAINTENANCE_PAGE.format(refresh=refresh)
        self.connect_from_launcher()
        first, _ = self.server.wait_request(h.is_player, 60)
        # The page has refreshed itself once; its next refresh meets the port closed.
        self.next_request(first, 40)
        self.server.stop()
        time.sleep(6)
        self.server.player_status = 200
        self.server.start()
        back = time.monotonic()
        shown = self.beat_by(back, back + BACK_WITHIN)
        print(f"player page beats {shown - back:.1f} s after the server came back", file=sys.stderr)
        self.assertEqual(self.program.close(), 0)

    def test_maintenance_page_that_refreshes_itself_by_meta_tag_while_the_server_goes_away(self):
        self.maintenance_then_outage(SELF_REFRESH["meta"])

    def test_maintenance_page_that_reloads_itself_by_script_while_the_server_goes_away(self):
        self.maintenance_then_outage(SELF_REFRESH["script"])

    def test_watchdog_reload_whose_answers_break_off_is_tried_until_the_page_comes_whole(self):
        self.connect_from_launcher()
        self.beat_by(0.0, time.monotonic() + 60)
        # The page falls silent; the watchdog's reload and the try after it get half a page and a reset.
        self.server.broken_off = 2
        self.server.silent = True
        silenced = time.monotonic()
        reload, _ = self.server.wait_request(lambda p: h.is_player(p, recovered=True), 75, since=silenced)
        self.server.silent = False
        tries = [reload]
        for _ in range(2):
            tries.append(self.next_request(tries[-1], BACK_WITHIN))
        self.assertEqual(self.server.broken_off, 0)
        # Every try is of the watchdog's URL.
        paths = [p for t, p in self.server.requests if t >= reload and is_player_path(p)]
        self.assertTrue(all(h.is_player(p, recovered=True) for p in paths), paths)
        gaps = [later - earlier for earlier, later in zip(tries, tries[1:])]
        for gap, interval in zip(gaps, RETRY_INTERVALS):
            self.assertGreaterEqual(gap, interval - 1, f"tried again too soon: {gaps}")
        shown = self.beat_by(tries[-1], tries[-1] + 60)
        print(f"tries {[f'{gap:.1f}' for gap in gaps]} s apart; beats {shown - tries[-1]:.1f} s after the whole "
              "answer", file=sys.stderr)
        self.assertEqual(self.program.close(), 0)

    def test_login_challenge_on_the_unattended_screen_shows_the_servers_page_and_no_dialog(self):
        self.server.credentials = ("operator", "secret")
        self.server.challenge_page = LOGIN_PAGE
        window = self.program.window(60)
        watcher = h.MapWatcher(self.display)
        try:
            maps = watcher.maps_during(lambda: (
                self.connect_from_launcher(),
                self.server.wait_report(lambda r: r.get("event") == "login page", 60)))
        finally:
            watcher.close()
        shown = time.monotonic()
        self.assertEqual(maps, 0, "a window was mapped")
        self.assertEqual(h.client_windows(self.display), [window])
        # Nothing covers the page, and the load is done: no further try.
        try:
            h.wait_for(lambda: set(self.colours(window)) == {LOGIN_COLOUR}, 30, interval=0.5,
                       what="the login page to fill the window")
        except AssertionError as error:
            raise AssertionError(f"{error}; the window shows {self.colours(window)}") from error
        time.sleep(RETRY_INTERVALS[0] + LATE)
        self.assertEqual([p for t, p in self.server.requests if t >= shown and is_player_path(p)], [])
        self.assertEqual(set(self.colours(window)), {LOGIN_COLOUR})
        self.assertEqual(self.program.close(), 0)

    def test_credentials_in_the_server_address_answer_the_challenge(self):
        self.server.credentials = ("operator", "secret")
        self.server.player_page = PLAYER_PAGE_WITHOUT_CREDENTIALS
        self.connect_from_launcher(f"http://operator:secret@{self.server.host}:{self.server.port}")
        self.beat_by(0.0, time.monotonic() + 60)
        self.assertEqual(self.program.close(), 0)

    def test_tries_during_a_long_error_spell_grow_to_a_minute_apart(self):
        self.server.player_status = 500  # the least of the server errors
        self.connect_from_launcher()
        tries = [self.server.wait_request(h.is_player, 60)[0]]
        for number, interval in enumerate(RETRY_INTERVALS, 1):
            if number == len(RETRY_INTERVALS):
                # The last try gets the page; the one before is answered by now.
                time.sleep(2)
                self.server.player_status = 200
            tries.append(self.next_request(tries[-1], interval + 60))
        gaps = [later - earlier for earlier, later in zip(tries, tries[1:])]
        print(f"tries {[f'{gap:.1f}' for gap in gaps]} s apart", file=sys.stderr)
        for gap, interval in zip(gaps, RETRY_INTERVALS):
            self.assertGreaterEqual(gap, interval - 1, f"tried again too soon: {gaps}")
            self.assertLessEqual(gap, interval + LATE, f"tried again too late: {gaps}")
        self.beat_by(tries[-1], tries[-1] + 60)
        self.assertEqual(self.program.close(), 0)


if __name__ == "__main__":
    unittest.main()
