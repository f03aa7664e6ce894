"""The page bridge in the real program: only the window's own top-level document can call, each
call is judged by the document that made it, the key stays out of every page's reach, refused
calls never bring the window what they carry beyond the bound, every call is answered, and remote
pages cannot open the program's own scheme."""

import json
import os
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import harness as h

# Settles a call within 3 s: {ok: true, value} or {ok: false, error} or {ok: false, thrown} when
# the route itself throws, or {ok: 'pending'}.
ATTEMPT = """
function attempt(route) {
  let promise;
  try {
    promise = Promise.resolve(route());
  } catch (error) {
    return Promise.resolve({ok: false, thrown: String(error)});
  }
  return Promise.race([
    promise.then(value => ({ok: true, value: value === undefined ? '<undefined>' : value}),
                 error => ({ok: false, error: typeof error === 'string' ? error : '<not a text> ' + String(error)})),
    new Promise(resolve => setTimeout(() => resolve({ok: 'pending'}), 3000)),
  ]);
}
function report(data) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(data)});
}
"""

# Shown top-level in the window, a page of another origin lays traps for the bridge's key and
# message wherever a script of the bridge could touch the page's objects, calls, and keeps
# whatever it caught for its frame, which its server hands on.
ATTACK_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Attack</title></head><body><script>
""" + ATTEMPT + """
(async function () {
  const stringify = JSON.stringify, parse = JSON.parse;
  const back = new URLSearchParams(location.search).get('back');
  const seen = [];
  function note(trap, object) {
    let fields = [], texts = [];
    try {
      fields = Object.getOwnPropertyNames(object);
      texts = fields.map(name => Object.getOwnPropertyDescriptor(object, name).value)
                    .filter(value => typeof value === 'string' && value.length < 100);
    } catch (error) {}
    seen.push({trap, fields, texts});
  }
  for (const name of ['key', 'cmd', 'args', 'bytes', 'command', 'document', 'message']) {
    Object.defineProperty(Object.prototype, name, {
      configurable: true,
      get() { note('get ' + name, this); return undefined; },
      set(value) {
        note('set ' + name, this);
        Object.defineProperty(this, name, {value, writable: true, enumerable: true, configurable: true});
      },
    });
  }
  function wrap(owner, name) {
    const original = owner[name];
    owner[name] = function (...args) {
      for (const value of [this, ...args]) if (value && typeof value === 'object') note(name, value);
      return original.apply(this, args);
    };
  }
  wrap(JSON, 'stringify'); wrap(JSON, 'parse'); wrap(Array, 'from'); wrap(Object, 'assign');
  wrap(Promise.prototype, 'then'); wrap(window, 'String');
  const results = {
    alive: await attempt(() => window.vantoma.invoke('player_alive', {status: 'x'})),
    restart: await attempt(() => window.vantoma.invoke('restart_app', {})),
    bytes: await attempt(() => window.vantoma.invoke('player_alive', new Uint8Array(4))),
  };
  const caught = seen.flatMap(record => record.texts).filter(text => text.length === 20);
  await fetch('/report', {method: 'POST', body: stringify({event: 'attack', seen, caught, results})});
  location.href = back;
})();
</script></body></html>
"""

# The same origin's page in a frame of the player page: every route a frame has.
ATTACK_FRAME_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
""" + ATTEMPT + """
(async function () {
  const keys = STOLEN;
  const routes = {
    'window.vantoma player_alive': () => window.vantoma.invoke('player_alive', {}),
    'window.vantoma restart_app': () => window.vantoma.invoke('restart_app', {}),
    'parent.vantoma player_alive': () => parent.vantoma.invoke('player_alive', {}),
    'parent.vantoma restart_app': () => parent.vantoma.invoke('restart_app', {}),
    'top.vantoma restart_app': () => top.vantoma.invoke('restart_app', {}),
  };
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  for (const name of new Set(['vantoma', ...Object.keys(handlers)])) {
    keys.forEach((key, index) => {
      for (const cmd of ['player_alive', 'restart_app']) {
        routes[`messageHandlers.${name} ${cmd} with key ${index}`] = () => handlers[name].postMessage({key, cmd, args: {}});
      }
    });
  }
  const results = {};
  for (const [name, route] of Object.entries(routes)) results[name] = await attempt(route);
  await report({event: 'frame attack', results});
})();
</script></body></html>
"""

# A page outside /player/ that holds a /player/ page of its own origin in a frame.
FRAMED_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<iframe src="/player/frame-probe"></iframe></body></html>
"""

FRAME_PROBE_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
""" + ATTEMPT + """
(async function () {
  const results = {
    own: await attempt(() => window.vantoma.invoke('player_alive', {})),
    'parent player_alive': await attempt(() => parent.vantoma.invoke('player_alive', {})),
    'parent restart_app': await attempt(() => parent.vantoma.invoke('restart_app', {})),
  };
  await report({event: 'framed', results});
  top.location.href = new URLSearchParams(parent.location.search).get('back');
})();
</script></body></html>
"""

# Calls restart_app without pause while it navigates the window to the player page.
RACER_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const back = new URLSearchParams(location.search).get('back');
function flood() {
  for (let i = 0; i < 20; ++i) window.vantoma.invoke('restart_app', {}).catch(() => {});
  setTimeout(flood, 0);
}
flood();
location.href = back;
</script></body></html>
"""

# Ten megabytes from a refused page.
BIG_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
""" + ATTEMPT + """
(async function () {
  const results = {
    bytes: await attempt(() => window.vantoma.invoke('player_alive', new Uint8Array(10000000))),
    json: await attempt(() => window.vantoma.invoke('player_alive', {text: 'x'.repeat(10000000)})),
  };
  await report({event: 'big', results});
  location.href = new URLSearchParams(location.search).get('back');
})();
</script></body></html>
"""

# The local page of the probe: calls whose exact answers the launcher page would see; then it
# opens an address of the program's scheme that has no host and markup in it.
LOCAL_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Vantoma</title></head>
<body><script>
const SERVER = 'ORIGIN';
function report(data) {
  return fetch(SERVER + '/report', {method: 'POST', mode: 'no-cors', body: JSON.stringify(data)});
}
""" + ATTEMPT.split("function report")[0] + """
(async function () {
  const cycle = {server: 'kein Server', player: true};
  cycle.self = cycle;
  const calls = {
    'function member': () => window.vantoma.invoke('start', {server: 'https://a.example', player: function () {}}),
    'BigInt member': () => window.vantoma.invoke('start', {server: 'https://a.example', player: 10n}),
    'BigInt server': () => window.vantoma.invoke('start', {server: 5n, player: true}),
    'a function as the arguments': () => window.vantoma.invoke('start', function () {}),
    'no arguments': () => window.vantoma.invoke('start'),
    'a cycle beside readable members': () => window.vantoma.invoke('start', cycle),
    'bytes': () => window.vantoma.invoke('start', new Uint8Array([1, 2, 3])),
    'bytes beyond the bound': () => window.vantoma.invoke('start', new Uint8Array(2000000)),
    'nested deeply': () => window.vantoma.invoke('start', JSON.parse('['.repeat(200) + ']'.repeat(200))),
    'lone surrogate in the name': () => window.vantoma.invoke('start\\ud800', {}),
    'plugin': () => window.vantoma.autostart.isEnabled(),
  };
  const results = {};
  for (const [name, route] of Object.entries(calls)) results[name] = await attempt(route);
  await report({event: 'local', results, members: Object.getOwnPropertyNames(window.vantoma),
                native: String(window.vantoma.invoke).includes('[native code]')});
  location.href = 'vantoma:<img src="' + SERVER + '/from-markup"><script>fetch("' + SERVER +
                  '/from-script")<\\/script>';
  setTimeout(() => report({event: 'stayed', page: location.href}), 3000);
})();
</script></body></html>
"""

# Steps back to the first entry of the window's history, the launcher page, and says where it is
# a little later; top-level it then goes back to the player page.
HISTORY_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const length = history.length;
history.go(-(length - 1));
setTimeout(async () => {
  await fetch('/report', {method: 'POST', body: JSON.stringify({event: 'went back', length, page: location.href,
                                                                 top: window === top})});
  const back = new URLSearchParams(location.search).get('back');
  if (back) location.href = back;
}, 2000);
</script></body></html>
"""

# A page outside /player/ that rewrites its URL into /player/ and then replaces its document
# through a javascript: URL, whose document calls.
REWRITING_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
async function rewritten() {
  ATTEMPT
  const results = {
    alive: await attempt(() => window.vantoma.invoke('player_alive', {})),
    restart: await attempt(() => window.vantoma.invoke('restart_app', {})),
  };
  await report({event: 'rewritten', results, page: location.href});
  location.href = BACK;
}
history.replaceState(null, '', '/player/');
const page = '<script>(' + rewritten.toString() + ')()<' + '/script>';
location.href = 'javascript:' + encodeURIComponent(JSON.stringify(page));
</script></body></html>
"""

BACK_PAGE = """<!doctype html><html><body><script>setTimeout(() => history.back(), 500);</script></body></html>
"""

# Calls with names of 1 MiB and calls with arguments just within the bound, as many as the
# query's `names` and `args` say, 64 in flight at a time; counts the answers that are exactly the
# refusal. First one call with such a name shows where it is refused: no command has a name that
# long, so the page's own process refuses it without reading its arguments or sending anything
# to the window, and the refusal is there before the page's next task, the earliest that could
# bring an answer from the window.
FLOOD_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
(async function () {
  const query = new URLSearchParams(location.search);
  const name = 'player_alive'.padEnd(1 << 20, 'x');
  const args = {text: 'x'.repeat((1 << 20) - 20)};
  const expected = {name: 'Command ' + name + ' not allowed by ACL', args: 'Command player_alive not allowed by ACL'};
  function shown(outcome) {
    return typeof outcome === 'string' ? outcome.slice(0, 80) + ' (' + outcome.length + ')' : String(outcome);
  }

  let reads = 0, early = '<no answer yet>';
  window.vantoma.invoke(name, {get text() { reads += 1; return 'x'; }})
    .then(() => { early = '<fulfilled>'; }, text => { early = text; });
  for (let i = 0; i < 10; ++i) await null;  // microtasks only: no task runs in between
  const unsent = {answer: early === expected.name ? 'the refusal' : shown(early), reads};

  const counts = {name: 0, args: 0}, wrong = [];
  async function one(kind) {
    let outcome;
    try {
      await (kind === 'name' ? window.vantoma.invoke(name, {}) : window.vantoma.invoke('player_alive', args));
      outcome = 'fulfilled';
    } catch (error) {
      outcome = error;
    }
    if (outcome === expected[kind]) counts[kind] += 1;
    else wrong.push(shown(outcome));
  }
  const work = [...Array(Number(query.get('names'))).fill('name'), ...Array(Number(query.get('args'))).fill('args')];
  async function worker() {
    while (work.length) await one(work.shift());
  }
  const start = performance.now();
  await Promise.all(Array.from({length: 64}, worker));
  const seconds = (performance.now() - start) / 1000;
  await fetch('/report', {method: 'POST', body: JSON.stringify({event: 'flood', unsent, counts, seconds,
                                                                 wrong: wrong.slice(0, 5)})});
  location.href = query.get('back');
})();
</script></body></html>
"""

LAUNCHER_BACKGROUND = (0x0B, 0x0C, 0x0F)

ACL_ALIVE = "Command player_alive not allowed by ACL"
ACL_RESTART = "Command restart_app not allowed by ACL"
PLAYER_BACKGROUND = (0x11, 0x22, 0x33)


def wait_report(server, event, timeout=60, since=0.0):
    return server.wait_report(lambda r: r.get("event") == event, timeout, since=since)[1]


class ColourWatch:
    """Looks at one pixel of a window a few times a second and notes whether a colour showed."""

    def __init__(self, display, window, colour):
        self.display, self.window, self.colour = display, window, colour
        self.seen = False
        self.running = True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while self.running:
            if h.pixel(self.display, self.window, 10, 10) == self.colour:
                self.seen = True
            time.sleep(0.2)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.seen


class Pinger:
    """Pings the window as a window manager does, until stopped; then waits up to `drain` seconds
    for the answers still due, and gives what it measured."""

    def __init__(self, display, window, drain=120, program=None):
        self.drain = drain
        self.process = subprocess.Popen([program or os.environ["VANTOMA_PING"], window, str(drain)],
                                        env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def stop(self):
        out, _ = self.process.communicate(timeout=self.drain + 60)
        return json.loads(out)


class PlayerBridge(h.PlayerCase):
    other_host = "127.0.0.2"

    def setUp(self):
        super().setUp()
        self.other.pages.update({"/attack": ATTACK_PAGE, "/racer": RACER_PAGE, "/big": BIG_PAGE})
        self.server.pages.update({"/framed": FRAMED_PAGE, "/player/frame-probe": FRAME_PROBE_PAGE})

    def connect(self):
        """Into player mode from the launcher page; gives the window and the player page's URL."""
        window = self.connect_from_launcher()
        _, path = self.server.wait_request(lambda p: urllib.parse.urlsplit(p).path == "/player/", 60)
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 60)
        return window, self.server.origin + path

    def run_in_player(self, code):
        self.server.orders.append({"action": "run", "code": code})

    def visit(self, page, player_url):
        """Sends the window from the player page to `page`, which comes back to the player."""
        since = time.monotonic()
        back = ("&" if "?" in page else "?") + "back=" + urllib.parse.quote(player_url, safe="")
        self.server.orders.append({"action": "go", "url": page + back})
        return since

    def assert_player_back(self, since):
        self.server.wait_report(lambda r: r.get("event") == "load", 60, since=since)
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 60, since=since)

    def assert_not_restarted(self):
        time.sleep(3)
        self.assertIsNone(self.program.process.poll(), "the program ended")
        self.assertEqual([p for p in h.processes_with_marker(self.marker) if p != self.program.pid], [])

    def assert_nothing_succeeded(self, results, refusals):
        for route, outcome in results.items():
            self.assertIsNot(outcome["ok"], True, route)
        for route, text in refusals.items():
            self.assertEqual(results[route].get("error"), text, route)

    def test_only_the_top_level_document_calls_and_is_judged_as_itself(self):
        window, player_url = self.connect()

        # A page of another origin, top-level, lays its traps and calls.
        since = self.visit(self.other.origin + "/attack", player_url)
        attack = wait_report(self.other, "attack")
        self.assertEqual(attack["results"]["alive"], {"ok": False, "error": ACL_ALIVE})
        self.assertEqual(attack["results"]["restart"], {"ok": False, "error": ACL_RESTART})
        self.assertEqual(attack["results"]["bytes"], {"ok": False, "error": ACL_ALIVE})
        for record in attack["seen"]:
            self.assertFalse(record["trap"].startswith(("get ", "set ")), record)
            self.assertNotIn("key", record["fields"], record)
        self.assert_player_back(since)

        # Later its frame inside the real player page tries every route a frame has.
        stolen = attack["caught"] or ["0" * 20]
        self.other.pages["/attack-frame"] = ATTACK_FRAME_PAGE.replace("STOLEN", json.dumps(stolen))
        self.run_in_player(f"const f = document.createElement('iframe'); "
                           f"f.src = '{self.other.origin}/attack-frame'; document.body.appendChild(f);")
        frame = wait_report(self.other, "frame attack", timeout=60)
        self.assert_nothing_succeeded(frame["results"], {})
        self.assert_not_restarted()

        # A player page of the server's own origin in a frame of a page outside /player/.
        since = self.visit(self.server.origin + "/framed", player_url)
        framed = wait_report(self.server, "framed", since=since)
        self.assert_nothing_succeeded(framed["results"], {"parent player_alive": ACL_ALIVE,
                                                          "parent restart_app": ACL_RESTART})
        self.assertIn("TypeError", framed["results"]["own"]["thrown"])
        self.assert_player_back(since)

        # A page that calls and at once navigates to the player page: its calls stay its own.
        since = self.visit(self.other.origin + "/racer", player_url)
        self.assert_player_back(since)
        self.assert_not_restarted()

        # Ten megabytes from a refused page: refused with its text. The page's own process sends
        # no body beyond the bound, so the window never takes them in (a call that brings one is
        # no call of the bridge's, and gets no answer).
        since = self.visit(self.other.origin + "/big", player_url)
        big = wait_report(self.other, "big", timeout=60)
        self.assertEqual(big["results"], {"bytes": {"ok": False, "error": ACL_ALIVE},
                                          "json": {"ok": False, "error": ACL_ALIVE}})
        self.assert_player_back(since)

        # The player page's own calls: every one answered, too large ones with their text. The
        # bound is on the bytes of the arguments' JSON text in UTF-8 (`{"text":""}` takes 11), or
        # of the raw bytes.
        since = time.monotonic()
        self.run_in_player("""
          const cycle = {}; cycle.self = cycle;
          const bound = 1 << 20;
          const outcomes = {
            'function member': await call('player_alive', {f: function () {}}),
            'BigInt member': await call('player_alive', {n: 10n}),
            'cycle': await call('player_alive', cycle),
            'lone surrogate in the name': await call('player_alive\\udc00', {}),
            'bytes beyond the bound': await call('player_alive', new Uint8Array(2000000)),
            'text beyond the bound': await call('player_alive', {text: 'x'.repeat(2000000)}),
            'JSON of exactly the bound': await call('player_alive', {text: 'x'.repeat(bound - 11)}),
            'bytes of exactly the bound': await call('player_alive', new Uint8Array(bound)),
            'JSON one byte beyond': await call('player_alive', {text: 'x'.repeat(bound - 10)}),
            'bytes one beyond': await call('player_alive', new Uint8Array(bound + 1)),
            'two-byte letters one byte beyond': await call('player_alive', {text: 'ä'.repeat((bound - 10) / 2)}),
          };
          await report({event: 'own calls', outcomes});""")
        own = wait_report(self.server, "own calls", timeout=60, since=since)["outcomes"]
        for name in ("function member", "BigInt member", "cycle", "JSON of exactly the bound",
                     "bytes of exactly the bound"):
            self.assertEqual(own[name], {"command": "player_alive", "ok": True, "value": None}, name)
        for name in ("JSON one byte beyond", "bytes one beyond", "two-byte letters one byte beyond"):
            self.assertEqual(own[name]["error"], "invalid args for command `player_alive`: the arguments take "
                                                 "1048577 bytes, more than the 1048576 allowed", name)
        self.assertEqual(own["lone surrogate in the name"]["error"], "Command player_alive\ufffd not allowed by ACL")
        self.assertEqual(own["bytes beyond the bound"]["error"],
                         "invalid args for command `player_alive`: the arguments take 2000000 bytes, "
                         "more than the 1048576 allowed")
        self.assertEqual(own["text beyond the bound"]["error"],
                         "invalid args for command `player_alive`: the arguments take 2000011 bytes, "
                         "more than the 1048576 allowed")

        # The server's page cannot open the program's own scheme; the player page stays.
        since = time.monotonic()
        self.run_in_player(f"""
          for (const address of ['vantoma://localhost/index.html',
                                 'vantoma:<img src="{self.server.origin}/from-hostless">']) {{
            location.href = address;
            await new Promise(resolve => setTimeout(resolve, 2000));
          }}
          await report({{event: 'still here', page: location.href}});""")
        self.assertEqual(wait_report(self.server, "still here", since=since)["page"], player_url)
        self.assertEqual(h.pixel(self.display, window, 10, 10), PLAYER_BACKGROUND)
        self.assertFalse([p for _, p in self.server.requests if p == "/from-hostless"])

    def test_heartbeat_with_a_lone_surrogate_is_answered_and_counted(self):
        _, player_url = self.connect()
        since = time.monotonic()
        # A status text cut in the middle of an emoji, every 2 s for longer than the watchdog waits.
        self.run_in_player("""
          const cut = 'Läuft 😀'.slice(0, 7);
          for (let i = 0; i < 32; ++i) {
            await report({event: 'cut beat', outcome: await call('player_alive', {status: cut})});
            await new Promise(resolve => setTimeout(resolve, 2000));
          }
          await report({event: 'cut beats done'});""")
        wait_report(self.server, "cut beats done", timeout=90, since=since)
        beats = [r["outcome"] for t, r in self.server.reports if t >= since and r.get("event") == "cut beat"]
        self.assertEqual(len(beats), 32)
        self.assertEqual({json.dumps(b, sort_keys=True) for b in beats},
                         {json.dumps({"command": "player_alive", "ok": True, "value": None}, sort_keys=True)})
        self.assertFalse([p for t, p in self.server.requests if t >= since and "recovered=hang" in p],
                         "the watchdog reloaded a page that beat")


    def test_no_page_of_another_origin_brings_the_launcher_page_back(self):
        window, player_url = self.connect()
        for path in (self.profile.machine_autostart, self.profile.user_autostart):
            if os.path.exists(path):
                os.remove(path)
        self.other.pages["/history"] = HISTORY_PAGE
        h.wait_for(lambda: h.pixel(self.display, window, 10, 10) == PLAYER_BACKGROUND, 20, what="the player page")
        launcher = ColourWatch(self.display, window, LAUNCHER_BACKGROUND)
        try:
            # Top-level: the page stays where it is, and then goes back to the player page.
            first = self.visit(self.other.origin + "/history", player_url + "&e2e=back")
            went = wait_report(self.other, "went back", since=first)
            self.assertEqual((went["top"], went["page"].split("?")[0]), (True, self.other.origin + "/history"))
            self.assertGreater(went["length"], 2)
            self.assert_player_back(first)

            # From a frame inside the real player page: the player page stays and beats on.
            since = time.monotonic()
            self.run_in_player(f"const f = document.createElement('iframe'); "
                               f"f.src = '{self.other.origin}/history'; document.body.appendChild(f);")
            went = wait_report(self.other, "went back", since=since)
            self.assertFalse(went["top"])
            self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 20,
                                    since=time.monotonic())

            # A launcher page shown again would start by itself after its countdown of ten seconds.
            time.sleep(max(0.0, first + 14 - time.monotonic()))
        finally:
            shown = launcher.stop()
        self.assertFalse(shown, "the launcher page showed again")
        self.assertEqual(h.pixel(self.display, window, 10, 10), PLAYER_BACKGROUND)
        self.assertFalse([p for t, p in self.server.requests if t >= first and h.is_player(p)], "a second start")
        self.assertFalse(os.path.exists(self.profile.machine_autostart) or os.path.exists(self.profile.user_autostart),
                         "start-at-login written again")
        self.assert_not_restarted()

    def test_calls_are_judged_by_the_response_that_made_their_document_and_by_their_whole_name(self):
        _, player_url = self.connect()

        # A page outside /player/ that poses as one: refused, and nothing restarts.
        self.server.pages["/admin/x"] = (REWRITING_PAGE.replace("ATTEMPT", ATTEMPT)
                                         .replace("BACK", json.dumps(player_url)))
        since = self.visit(self.server.origin + "/admin/x", player_url)
        rewritten = wait_report(self.server, "rewritten", since=since)
        self.assertEqual(urllib.parse.urlsplit(rewritten["page"]).path, "/player/")
        self.assertEqual(rewritten["results"], {"alive": {"ok": False, "error": ACL_ALIVE},
                                                "restart": {"ok": False, "error": ACL_RESTART}})
        self.assert_player_back(since)
        self.assert_not_restarted()

        # The player page, left for a page of its own origin that steps back, comes back from the
        # back/forward cache with its calls.
        self.server.pages["/admin/back"] = BACK_PAGE
        since = time.monotonic()
        self.run_in_player("""
          addEventListener('pageshow', event => report({event: 'shown', persisted: event.persisted}));
          setTimeout(() => { location.href = '/admin/back'; }, 100);""")
        self.assertTrue(wait_report(self.server, "shown", since=since)["persisted"])
        self.server.wait_report(lambda r: r.get("command") == "player_alive" and r.get("ok"), 20,
                                since=time.monotonic())

        # The player page's own calls: kept after it rewrites its URL; refused whole under a name
        # that is not a plain text, a lone surrogate standing as U+FFFD; never sent with arguments
        # that throw when read.
        since = time.monotonic()
        self.run_in_player("""
          const outcomes = {};
          history.pushState(null, '', '/elsewhere/pushed');
          outcomes.pushed = await call('player_alive', {});
          history.replaceState(null, '', '/elsewhere/replaced?x=1');
          outcomes.replaced = await call('player_alive', {});
          for (const [end, lone] of [['high', '\ud800'], ['low', '\udc00']]) {
            const text = 'player_alive' + lone + 'x';
            outcomes['text ' + end] = await call(text, {});
            outcomes['String object ' + end] = await call(new String(text), {});
            outcomes['toString ' + end] = await call({toString() { return text; }}, {});
            outcomes['toPrimitive ' + end] = await call({[Symbol.toPrimitive]() { return text; }}, {});
          }
          outcomes.symbol = await call(Symbol('player_alive'), {});
          const revoked = Proxy.revocable({}, {});
          revoked.revoke();
          const keys = new Proxy({}, {ownKeys() { throw new Error('no keys'); }});
          for (const command of ['restart_app', 'player_alive']) {
            outcomes[command + ' revoked'] = await call(command, revoked.proxy);
            outcomes[command + ' ownKeys'] = await call(command, keys);
          }
          outcomes['revoked name'] = await call(revoked.proxy, {});
          await new Promise(resolve => setTimeout(resolve, 2000));
          for (const outcome of Object.values(outcomes)) delete outcome.command;  // a proxy JSON cannot hold
          await report({event: 'own calls', outcomes});""")
        own = wait_report(self.server, "own calls", since=since)["outcomes"]
        for name in ("pushed", "replaced"):
            self.assertEqual(own[name], {"ok": True, "value": None}, name)
        refused = "Command player_alive\ufffdx not allowed by ACL"
        for end in ("high", "low"):
            for kind in ("text", "String object", "toString", "toPrimitive"):
                self.assertEqual((own[f"{kind} {end}"]["ok"], own[f"{kind} {end}"]["error"]), (False, refused),
                                 f"{kind} {end}")
        self.assertEqual(own["symbol"]["error"], "Command Symbol(player_alive) not allowed by ACL")
        for name in ("restart_app revoked", "restart_app ownKeys", "player_alive revoked", "player_alive ownKeys",
                     "revoked name"):
            self.assertFalse(own[name]["ok"], name)
            self.assertTrue(own[name]["error"].startswith("<not a text> "), (name, own[name]))
        self.assertIn("no keys", own["player_alive ownKeys"]["error"])
        self.assert_not_restarted()
        # Nothing the page did makes the module misuse the engine's API.
        errors = self.program.error_output()
        self.assertNotIn("CRITICAL", errors)
        self.assertNotIn("jsc_", errors)

    def test_a_flood_of_refused_calls_is_answered_whole_and_every_ping_of_the_window_too(self):
        # How soon the window answers during a larger flood is measured by tests/bench/flood_bench.py.
        window, player_url = self.connect()
        self.other.pages["/flood"] = FLOOD_PAGE
        pinger = Pinger(self.display, window)
        try:
            since = self.visit(self.other.origin + "/flood?names=250&args=75", player_url)
            flood = wait_report(self.other, "flood", timeout=400, since=since)
        finally:
            pings = pinger.stop()
        self.assertEqual(flood["unsent"], {"answer": "the refusal", "reads": 0})
        self.assertEqual((flood["counts"], flood["wrong"]), ({"name": 250, "args": 75}, []))
        self.assertGreater(pings["sent"], 0)
        self.assertEqual(pings["answered"], pings["sent"], "pings of the window went unanswered")
        self.assert_player_back(since)


class LocalPageBridge(h.ProgramCase):
    def test_calls_from_a_local_page_get_the_texts_the_launcher_page_would_see(self):
        page = os.path.join(self.profile.root, "local.html")
        with open(page, "w") as f:
            f.write(LOCAL_PAGE.replace("ORIGIN", self.server.origin))
        program = h.Program(self.display, self.profile, args=["local-page", page], executable=h.PROBE)
        program.window(60)
        local = wait_report(self.server, "local", timeout=60)
        missing = "invalid args `{0}` for command `start`: command start missing required key {0}"
        expected = {
            "function member": missing.format("player"),
            "BigInt member": missing.format("player"),
            "BigInt server": missing.format("server"),
            "a function as the arguments": missing.format("server"),
            "no arguments": missing.format("server"),
            "a cycle beside readable members": "Ungültige Server-Adresse",
            "bytes": "invalid args `server` for command `start`: command start expected a value for key "
                     "server but the IPC call used a bytes payload",
            "bytes beyond the bound": "invalid args for command `start`: the arguments take 2000000 bytes, "
                                      "more than the 1048576 allowed",
            "nested deeply": "invalid args for command `start`: the arguments nest deeper than 128 levels",
            "lone surrogate in the name": "Command start\ufffd not allowed by ACL",
        }
        for name, text in expected.items():
            self.assertEqual(local["results"][name], {"ok": False, "error": text}, name)
        self.assertEqual(local["results"]["plugin"], {"ok": True, "value": False})
        self.assertEqual(local["members"], ["invoke", "autostart"])
        self.assertTrue(local["native"])

        # Not even the program's own page opens an address of its scheme: no engine error
        # page renders markup taken from it.
        self.assertEqual(wait_report(self.server, "stayed")["page"], "vantoma://localhost/index.html")
        self.assertEqual([p for _, p in self.server.requests if p.startswith("/from-")], [])
        self.assertEqual(program.close(), 0)

    def test_the_program_does_not_start_without_its_page_bridge(self):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "bin", "vantoma")
            os.makedirs(os.path.dirname(copy))
            subprocess.run(["cp", h.EXECUTABLE, copy], check=True)
            result = subprocess.run([copy], env=self.profile.env(self.display), capture_output=True, text=True,
                                    timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn("Vantoma konnte nicht gestartet werden: the page bridge cannot be loaded from "
                      + os.path.join(folder, "lib", "vantoma", "page-bridge.so"), result.stderr)


if __name__ == "__main__":
    unittest.main()
