"""The real program in a real X server: Xvfb, openbox, the program, and a test HTTP server."""

import base64
import ctypes
import http.server
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse
import uuid

EXECUTABLE = os.environ.get("VANTOMA_EXECUTABLE", "")
PROBE = os.environ.get("VANTOMA_PROBE", "")
FD_REPORTER = os.environ.get("VANTOMA_FD_REPORTER", "")

# How long the program may take to show its window, and to end once it is closed: the sanitizer
# build on a machine whose every core is busy is slow at both (its leak check runs at the end).
START_WITHIN = 120
END_WITHIN = 120

# A program restarted by the program under test becomes the test's child when its parent ends,
# so that the test can close it and read its exit code as it does the first one's.
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    raise OSError(ctypes.get_errno(), "cannot adopt the processes that the program restarts")

# Who runs the program where it must not be able to write folders that root could write.
UNPRIVILEGED = 65534


def wait_for(predicate, timeout, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def run(*args, env=None, check=True):
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True)


class Display:
    """An Xvfb screen with openbox, a window manager that speaks EWMH."""

    def __init__(self, width=1920, height=1080):
        self.width, self.height = width, height
        # Xvfb picks a free display itself and writes its number to the pipe.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.number = int(pipe.readline().strip())
        self.name = f":{self.number}"
        env = dict(os.environ, DISPLAY=self.name)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: run("wmctrl", "-m", env=env, check=False).returncode == 0, 60, what="openbox")
        self.programs = []  # every run of the program on this screen, in the order started

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


class Profile:
    """Temporary HOME and XDG folders, so that tests never touch the real ones."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vantoma-e2e-")
        self.paths = {name: os.path.join(self.root, name)
                      for name in ("home", "data", "cache", "config", "config-dirs", "runtime")}
        for path in self.paths.values():
            os.makedirs(path, mode=0o700)
        self.moved_reports = {}  # folder the unprivileged user's sanitizer reports go to -> where they belong
        self.unprivileged_copy = None

    @property
    def machine_autostart(self):
        return os.path.join(self.paths["config-dirs"], "autostart", "Vantoma.desktop")

    @property
    def user_autostart(self):
        return os.path.join(self.paths["config"], "autostart", "Vantoma.desktop")

    def env(self, display):
        env = display.env()
        env.update(HOME=self.paths["home"], XDG_DATA_HOME=self.paths["data"], XDG_CACHE_HOME=self.paths["cache"],
                   XDG_CONFIG_HOME=self.paths["config"], XDG_CONFIG_DIRS=self.paths["config-dirs"],
                   XDG_RUNTIME_DIR=self.paths["runtime"], NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1")
        env.pop("WAYLAND_DISPLAY", None)
        if os.environ.get("VANTOMA_PROGRAM_PRELOAD"):
            # The sanitizers' runtime, for the web processes that load the page bridge's module.
            env["LD_PRELOAD"] = os.environ["VANTOMA_PROGRAM_PRELOAD"]
        if os.geteuid() == 0:
            # WebKit's sandbox cannot run as root in a container, nor as another user there.
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        return env

    def hand_over(self, env):
        """Gives the profile to the unprivileged user, with a copy of the program it can run wherever the
        build lies, and what the sanitizers read and write in `env` moved into the profile."""
        if self.unprivileged_copy is None:
            self.unprivileged_copy = copy_program(os.path.join(self.root, "unprivileged"))
        env = dict(env)
        reports = os.path.join(self.root, "unprivileged", "sanitizer-reports")
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            def log_path(match):
                os.makedirs(reports, exist_ok=True)
                self.moved_reports[reports] = os.path.dirname(match.group(2))
                return f"{match.group(1)}log_path={reports}/report"

            def suppressions(match):
                copy = os.path.join(self.root, "unprivileged", os.path.basename(match.group(2)))
                shutil.copy(match.group(2), copy)
                return f"{match.group(1)}suppressions={copy}"
            if name in env:
                env[name] = re.sub(r"(^|:)log_path=([^:]*)", log_path, env[name])
                env[name] = re.sub(r"(^|:)suppressions=([^:]*)", suppressions, env[name])
        for folder, _, files in os.walk(self.root):
            os.chown(folder, UNPRIVILEGED, UNPRIVILEGED)
            for name in files:
                os.lchown(os.path.join(folder, name), UNPRIVILEGED, UNPRIVILEGED)
        return self.unprivileged_copy, env

    def close(self):
        # The unprivileged user's sanitizer reports join the others, where they fail the run.
        for mine, theirs in self.moved_reports.items():
            os.makedirs(theirs, exist_ok=True)
            for name in os.listdir(mine):
                shutil.move(os.path.join(mine, name), os.path.join(theirs, f"unprivileged-{name}"))
        shutil.rmtree(self.root, ignore_errors=True)


class Adopted:
    """A process the test did not start but became the parent of when its own parent ended:
    what Program needs of a Popen."""

    def __init__(self, pid):
        self.pid, self.returncode = pid, None

    def poll(self):
        if self.returncode is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                if process_state(self.pid) is None:
                    self.returncode = "unknown: it ended before the test became its parent"
                return self.returncode  # or still running, its parent too
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout):
        wait_for(lambda: self.poll() is not None, timeout, what=f"process {self.pid} to end")
        return self.returncode

    def kill(self):
        kill_quietly(self.pid)


class Program:
    """One run of the program; `args` are passed on as they are, `env` is added to the profile's.
    With `unprivileged`, a test that runs as root runs the program as an unprivileged user who
    owns the profile, so that permissions bind it.

    A test ends the program as a user does, with `close`, or leaves that to ProgramCase.tearDown."""

    def __init__(self, display, profile, args=(), executable=None, env=None, unprivileged=False):
        self.display, self.profile = display, profile
        self.executable = executable or EXECUTABLE
        self.args = list(args)
        self.exit_read = False
        self.stderr = tempfile.TemporaryFile()
        env = {**profile.env(display), **(env or {})}
        command = [self.executable, *self.args]
        if unprivileged and os.geteuid() == 0:
            user = ["setpriv", f"--reuid={UNPRIVILEGED}", f"--regid={UNPRIVILEGED}", "--clear-groups"]
            tried = run(*user, "true", check=False)
            if tried.returncode != 0:
                raise AssertionError(f"this machine cannot run a program as user {UNPRIVILEGED}, which a test "
                                     f"needs where root would write what it must not: {tried.stderr.strip()}")
            self.executable, env = profile.hand_over(env)
            command = [*user, self.executable, *self.args]
        # Only standard input, output and error, none of the test's own descriptors.
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, close_fds=True)
        display.programs.append(self)

    @classmethod
    def adopt(cls, predecessor, pid):
        """The program that `predecessor` started again (restart_app), with the same standard error."""
        program = cls.__new__(cls)
        program.display, program.profile = predecessor.display, predecessor.profile
        program.executable, program.args = predecessor.executable, predecessor.args
        program.exit_read = False
        program.stderr = predecessor.stderr
        program.process = Adopted(pid)
        predecessor.display.programs.append(program)
        return program

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def window(self, timeout=START_WITHIN):
        return find_window(self.display, self.pid, timeout)

    def wait(self, timeout=END_WITHIN):
        code = self.process.wait(timeout)
        self.exit_read = True
        return code

    def close(self, timeout=END_WITHIN):
        """Closes the window through the window manager, as its close button does; gives the exit code."""
        if not self.running():
            raise AssertionError(f"process {self.pid} had ended already, with exit code {self.process.returncode}")
        helpers = child_processes(self.pid)
        run("wmctrl", "-i", "-c", self.window(), env=self.display.env())
        code = self.wait(timeout)
        # WebKit's processes write what they keep as they end: a test that looks at the profile
        # next must not see them still at work.
        wait_for(lambda: all(process_state(pid) in (None, "Z") for pid in helpers), timeout,
                 what=f"the processes of {self.pid} to end")
        return code

    def error_output(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def kill(self):
        """For a test about a killed program, and to clean up after a failure."""
        if self.running():
            self.process.kill()
            self.process.wait(10)
        self.exit_read = True


def start_read_only(display, profile, folders, args=(), env=None):
    """The program, started while `folders` cannot be written, and the reason the system gives.
    Permissions do not bind root: a test that runs as root runs the program as an unprivileged user."""
    for folder in folders:
        os.chmod(folder, 0o500)
    return Program(display, profile, args=args, env=env, unprivileged=True), "Permission denied"


def writable_again(folders):
    """Undoes `start_read_only`."""
    for folder in folders:
        os.chmod(folder, 0o700)


def copy_program(folder):
    """A copy of the program with its page bridge, laid out as installed: bin/ and lib/vantoma/."""
    bin_folder = os.path.join(folder, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    copy = os.path.join(bin_folder, "vantoma")
    shutil.copy(EXECUTABLE, copy)
    shutil.copytree(os.path.join(os.path.dirname(os.path.dirname(EXECUTABLE)), "lib", "vantoma"),
                    os.path.join(folder, "lib", "vantoma"))
    return copy


def find_window(display, pid, timeout=START_WITHIN):
    """The mapped top-level window of `pid` titled "Vantoma"."""
    def search():
        result = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^Vantoma$",
                     env=display.env(), check=False)
        ids = result.stdout.split()
        return ids[0] if ids else None
    return wait_for(search, timeout, interval=0.2, what=f"the window of process {pid}")


def client_windows(display):
    """The ids of the windows the window manager manages, as xdotool writes them."""
    listing = run("wmctrl", "-l", env=display.env()).stdout
    return [str(int(line.split()[0], 16)) for line in listing.splitlines() if line.strip()]


class MapWatcher:
    """Records, through xev on the root window, every window that is mapped on the screen."""

    def __init__(self, display):
        self.display = display
        self.output = tempfile.NamedTemporaryFile(mode="w+", prefix="vantoma-xev-")
        self.xev = subprocess.Popen(["xev", "-root", "-event", "substructure", "-event", "property"],
                                    env=display.env(), stdout=self.output, stderr=subprocess.DEVNULL)
        self.marks = 0
        self._mark()

    def _mark(self):
        """The events so far: a property change of our own, once xev shows it, follows every event before it."""
        self.marks += 1
        mark = f"_VANTOMA_E2E_MARK_{self.marks}"

        def seen():
            # Set again until seen: xev may not be listening yet.
            run("xprop", "-root", "-f", mark, "32c", "-set", mark, "1", env=self.display.env())
            with open(self.output.name) as f:
                text = f.read()
            return text if f"({mark})" in text else None
        return wait_for(seen, 60, interval=0.2, what="xev")

    def maps_during(self, action):
        """How many windows were mapped while `action` ran."""
        before = self._mark()
        action()
        return self._mark()[len(before):].count("MapNotify event")

    def close(self):
        self.xev.terminate()
        self.xev.wait(10)
        self.output.close()


def thread_names(pid):
    """The system's name of each thread of `pid`."""
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().rstrip("\n"))
        except OSError:
            pass
    return names


def process_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().rstrip("\n")


def window_geometry(display, window):
    """(x, y, width, height) of the client area on the screen."""
    out = run("xwininfo", "-id", window, env=display.env()).stdout
    values = {}
    for line in out.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def pixel(display, window, x, y):
    """The (red, green, blue) of one pixel of a window, read from an xwd dump."""
    dump = subprocess.run(["xwd", "-silent", "-id", window], env=display.env(), capture_output=True,
                          check=True).stdout
    fields = struct.unpack(">25I", dump[:100])
    header_size, bits_per_pixel, bytes_per_line = fields[0], fields[11], fields[12]
    byte_order, ncolors = fields[7], fields[19]
    if bits_per_pixel != 32:
        raise AssertionError(f"unexpected xwd pixel size {bits_per_pixel}")
    start = header_size + ncolors * 12 + y * bytes_per_line + x * 4
    value = int.from_bytes(dump[start:start + 4], "little" if byte_order == 0 else "big")
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def wait_for_launcher_page(display, window, timeout=START_WITHIN):
    """Until the launcher page's own background colour shows: its styles applied."""
    wait_for(lambda: pixel(display, window, 10, 10) == (0x0B, 0x0C, 0x0F), timeout, interval=0.3,
             what="the launcher page")


def window_states(display, window):
    out = run("xprop", "-id", window, "_NET_WM_STATE", env=display.env()).stdout
    return set(part.strip() for part in out.split("=", 1)[-1].split(",")) if "=" in out else set()


def size_hints(display, window):
    return run("xprop", "-id", window, "WM_NORMAL_HINTS", env=display.env()).stdout


def xdotool(display, *args):
    return run("xdotool", *args, env=display.env())


def processes_with_marker(marker):
    """Ids of running processes whose command line holds `marker` as one argument."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if marker.encode() in args:
            found.append(int(name))
    return found


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [part.decode() for part in f.read().split(b"\0")[:-1]]


def process_state(pid):
    """The one-letter state of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def child_processes(pid):
    """Ids of the processes whose parent is `pid`."""
    children = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            children.append(int(name))
    return children


def web_processes(pid):
    """The WebKit web processes started by `pid`."""
    found = []
    for child in child_processes(pid):
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                if b"WebKitWebProcess" in f.read():
                    found.append(child)
        except OSError:
            continue
    return found


def kill_quietly(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def reap_orphans():
    """Reaps the test's children that have ended and that no Popen waits for: processes of the
    program (web processes) that outlived it and were handed to the test."""
    for pid in child_processes(os.getpid()):
        if process_state(pid) == "Z":
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


# The player page: sends heartbeats through the bridge and tells the server what they answered.
PLAYER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Player</title></head>
<body style="margin:0;height:100vh;background:#123">
<p id="status">player</p>
<script>
function report(data) {
  data.page = location.href;
  return fetch('/report', {method: 'POST', body: JSON.stringify(data)});
}
async function call(name, args) {
  try {
    const value = await window.vantoma.invoke(name, args);
    return {command: name, ok: true, value: value === undefined ? '<undefined>' : value};
  } catch (error) {
    return {command: name, ok: false, error: typeof error === 'string' ? error : '<not a text> ' + String(error)};
  }
}
async function order() {
  const reply = await fetch('/order?page=' + encodeURIComponent(location.href));
  return reply.json();
}
(async function main() {
  await report({event: 'load', bridge: typeof window.vantoma,
                cursor: getComputedStyle(document.body).cursor});
  for (;;) {
    const next = await order();
    if (next.action === 'beat') {
      await report(await call('player_alive', {}));
    } else if (next.action === 'hang') {
      await report({event: 'hanging'});
      for (;;) {}
    } else if (next.action === 'go') {
      location.href = next.url;
      return;
    } else if (next.action === 'restart') {
      await report({event: 'restarting'});
      call('restart_app', {});
    } else if (next.action === 'run') {
      try {
        const AsyncFunction = (async function () {}).constructor;
        await new AsyncFunction('call', 'report', next.code)(call, report);
      } catch (error) {
        await report({event: 'run failed', error: String(error)});
      }
    }
    await new Promise(resolve => setTimeout(resolve, next.wait || 1000));
  }
})();
</script></body></html>
"""

# A page outside the player path, or of another origin: tries the heartbeat once.
PROBE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Probe</title></head><body><p>probe</p>
<script>
(async function () {
  const back = new URLSearchParams(location.search).get('back');
  let result;
  try {
    result = {ok: true, value: await window.vantoma.invoke('player_alive', {})};
  } catch (error) {
    result = {ok: false, error: String(error)};
  }
  result.page = location.href;
  result.event = 'probe';
  await fetch('/report', {method: 'POST', body: JSON.stringify(result)});
  if (back) location.href = back;
})();
</script></body></html>
"""


class Server:
    """A test HTTP server on 127.0.0.1 (or another loopback address) that serves the player pages
    and records what they report. `pages` maps further paths to the HTML served there.

    With `keep_alive` it keeps connections open as a real server does; `stop` then makes the port
    refuse and resets every open connection, and `start` serves again on the same port."""

    def __init__(self, host="127.0.0.1", keep_alive=False):
        self.lock = threading.Condition()
        self.requests = []   # (time, path with query)
        self.reports = []    # (time, dict)
        self.orders = []     # the player page's next actions; it beats when none is queued
        self.beat_wait = 1000
        self.silent = False  # answer every order with a pause instead of a heartbeat
        self.player_status = 200  # what /player/ answers; from 500 on with an error text
        self.unanswered = 0  # how many of the next /player/ requests get no answer at all
        self.player_page = PLAYER_PAGE  # what /player/ answers with 200
        self.error_page = None  # the body of /player/'s error statuses, in place of the plain error text
        # How many of the next /player/ answers announce the whole page, send half of it and
        # then reset the connection.
        self.broken_off = 0
        # A (user, password) pair that /player/ demands with a Basic challenge; a request without
        # them gets a 401 with `challenge_page`.
        self.credentials = None
        self.challenge_page = "<!doctype html><title>Login</title><p>login required</p>"
        self.stopping = threading.Event()
        self.pages = {}
        self.connections = set()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1" if keep_alive else "HTTP/1.0"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with server.lock:
                    server.connections.add(self.connection)

            def finish(self):
                with server.lock:
                    server.connections.discard(self.connection)
                try:
                    super().finish()
                except OSError:
                    pass  # reset by `stop`

            def _send_head(self, length, content_type="text/html; charset=utf-8", status=200, headers=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(length))
                self.send_header("Cache-Control", "no-store")
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.end_headers()

            def _send(self, body, content_type="text/html; charset=utf-8", status=200, headers=None):
                data = body.encode()
                self._send_head(len(data), content_type, status, headers)
                self.wfile.write(data)

            def _authorized(self, credentials):
                expected = base64.b64encode(":".join(credentials).encode()).decode()
                return self.headers.get("Authorization", "") == "Basic " + expected

            def _break_off(self, body):
                """A 200 that announces all of `body`, sends its first half, and then resets the connection."""
                data = body.encode()
                self._send_head(len(data))
                self.wfile.write(data[:len(data) // 2])
                # Long enough for the half to be read and the page committed before the reset.
                server.stopping.wait(1)
                self.close_connection = True
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                # The reader holds the socket open; only the last close sends the reset.
                self.rfile.close()
                self.connection.close()

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                if path == "/order":
                    return self._send(json.dumps(server.next_order()), "application/json")
                with server.lock:
                    server.requests.append((time.monotonic(), self.path))
                    server.lock.notify_all()
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                if path in server.pages:
                    return self._send(server.pages[path])
                if path.startswith("/player/") and "probe" not in query:
                    with server.lock:
                        held, server.unanswered = server.unanswered > 0, max(0, server.unanswered - 1)
                    if held:
                        server.stopping.wait(300)
                        return
                    if server.credentials and not self._authorized(server.credentials):
                        return self._send(server.challenge_page, status=401,
                                          headers={"WWW-Authenticate": 'Basic realm="Vantoma screens"'})
                    with server.lock:
                        broken, server.broken_off = server.broken_off > 0, max(0, server.broken_off - 1)
                    if broken:
                        return self._break_off(server.player_page)
                    if server.player_status != 200:
                        return self._send(server.error_page or "<!doctype html><title>Error</title><p>server error</p>",
                                          status=server.player_status)
                    return self._send(server.player_page)
                if path == "/favicon.ico":
                    return self._send("", status=404)
                return self._send(PROBE_PAGE)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = json.loads(self.rfile.read(length) or b"{}")
                with server.lock:
                    server.reports.append((time.monotonic(), data))
                    server.lock.notify_all()
                self._send("{}", "application/json")

        self.host, self.handler, self.port, self.httpd = host, Handler, 0, None
        self.start()
        self.origin = f"http://{host}:{self.port}"

    def start(self):
        """Serves (again) on the server's port."""
        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a connection reset by `stop`
        self.stopping.clear()
        self.httpd = Quiet((self.host, self.port), self.handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        """Goes away as a server that ends does: its port refuses, its open connections are reset."""
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()
        with self.lock:
            connections, self.connections = list(self.connections), set()
        for connection in connections:
            try:
                # Closed with no lingering, the peer gets a reset; the read that waits on it
                # is woken first, or the socket would stay open under it.
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                connection.shutdown(socket.SHUT_RD)
                connection.close()
            except OSError:
                pass
        self.httpd = None

    def next_order(self):
        with self.lock:
            if self.orders:
                return self.orders.pop(0)
            if self.silent:
                return {"action": "wait", "wait": 1000}
            return {"action": "beat", "wait": self.beat_wait}

    def _wait(self, records, what, predicate, timeout, since):
        """The first record after `since` for which `predicate` holds, as (time, record)."""
        def find():
            return next(((stamp, item) for stamp, item in records if stamp >= since and predicate(item)), None)
        with self.lock:
            deadline = time.monotonic() + timeout
            while (found := find()) is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no matching {what} within {timeout} s; saw {records[-10:]}")
                self.lock.wait(left)
            return found

    def wait_request(self, predicate, timeout, since=0.0):
        return self._wait(self.requests, "request", predicate, timeout, since)

    def wait_report(self, predicate, timeout, since=0.0):
        return self._wait(self.reports, "report", predicate, timeout, since)

    def close(self):
        if self.httpd:
            self.stop()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ProgramCase(unittest.TestCase):
    """A test with its own X display, profile folders and test server."""

    keep_alive = False  # whether the test server keeps its connections open

    def setUp(self):
        self.display = Display()
        self.profile = Profile()
        self.server = Server(keep_alive=self.keep_alive)

    def tearDown(self):
        try:
            self.end_programs()
        finally:
            self.server.close()
            self.display.close()
            self.profile.close()
            reap_orphans()

    def failed(self):
        """Whether the test, or one of its subtests, has failed, raised or been skipped so far."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        reported = [test for test, _ in [*result.errors, *result.failures, *result.skipped]]
        return any(test is self or getattr(test, "test_case", None) is self for test in reported)

    def end_programs(self):
        """Ends every program the test started, and every one they restarted, as a user does: its window
        closed. Each must end with exit code 0, so that the sanitizer build's leak check runs and counts.
        After a failure they are killed instead."""
        failed, problems = self.failed(), []
        for program in self.display.programs:
            try:
                if not program.running():
                    # Ended without the test asking how: a crash, or an abort on a sanitizer's report.
                    if not program.exit_read and program.process.returncode != 0 and not failed:
                        problems.append(f"process {program.pid} ended by itself with exit code "
                                        f"{program.process.returncode}")
                elif failed:
                    program.kill()
                elif (code := program.close()) != 0:
                    problems.append(f"process {program.pid} ended with exit code {code} when its window was closed")
            except (AssertionError, subprocess.TimeoutExpired) as error:
                program.kill()
                problems.append(f"process {program.pid} could not be closed: {error}")
        if problems:
            output = "".join(dict.fromkeys(program.error_output() for program in self.display.programs))
            raise AssertionError("; ".join(problems) + "\nstandard error:\n" + output[-4000:])

    def focus_address_field(self, program):
        """Waits for the launcher page, clicks into the window and tabs to the address field."""
        window = program.window()
        wait_for_launcher_page(self.display, window)
        time.sleep(0.3)
        x, y, width, _ = window_geometry(self.display, window)
        # The card's empty top area takes the click without hitting a control.
        xdotool(self.display, "mousemove", str(x + width // 2), str(y + 40), "click", "1")
        xdotool(self.display, "key", "Tab")
        return window


# The longest silence before the watchdog's reload reaches the server: 56 s, and a load that may be
# slow to start where every core is busy, most of all in the sanitizer build. Later than that is a
# watchdog that checks far too seldom or waits far too long.
RELOADED_WITHIN = 75.0


def is_player(path, recovered=False):
    """Whether a request path is the player URL, with `recovered=hang` appended or not."""
    parts = urllib.parse.urlsplit(path)
    pairs = urllib.parse.parse_qsl(parts.query)
    expected = [("app", "windows"), ("appVersion", "0.2.4")] + ([("recovered", "hang")] if recovered else [])
    return parts.path == "/player/" and pairs == expected


def is_beat(report):
    return report.get("command") == "player_alive"


class PlayerCase(ProgramCase):
    """The program started with a marker argument, so that a restarted successor can be found,
    taken to player mode from its launcher page; and a second server."""

    other_host = "127.0.0.1"
    program_args = ()
    start_in_set_up = True  # or the test starts `self.program` itself, with `start_program`

    def setUp(self):
        super().setUp()
        self.other = Server(self.other_host)
        self.marker = f"--e2e-run={uuid.uuid4()}"
        if self.start_in_set_up:
            self.program = self.start_program()

    def start_program(self, **options):
        """The program with the marker and `program_args`; `options` as Program takes them."""
        return Program(self.display, self.profile, args=[self.marker, *self.program_args], **options)

    def adopt_successors(self):
        """The programs restarted from this test's programs since the last call, as Programs."""
        known = {program.pid for program in self.display.programs}
        return [Program.adopt(self.program, pid) for pid in processes_with_marker(self.marker) if pid not in known]

    def wait_for_successor(self, timeout=60):
        """The one program restarted from this test's program, once it is there."""
        successors = wait_for(self.adopt_successors, timeout, what="the restarted process")
        self.assertEqual(len(successors), 1, "more than one process restarted")
        return successors[0]

    def end_programs(self):
        try:
            if hasattr(self, "program"):
                self.adopt_successors()
        finally:
            super().end_programs()

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            self.other.close()

    def connect_from_launcher(self, address=None):
        """Types the address, picks "Als Bildschirm" and connects, as an operator would."""
        window = self.focus_address_field(self.program)
        xdotool(self.display, "type", "--delay", "15", address or "  " + self.server.origin + "//")
        xdotool(self.display, "key", "Tab", "Tab", "space")  # "Als Bildschirm"
        xdotool(self.display, "key", "Tab", "Tab", "Return")  # past the ticked box to "Verbinden"
        return window

    def last_beat_before(self, stamp):
        beats = [t for t, r in self.server.reports if is_beat(r) and r.get("ok") and t < stamp]
        self.assertTrue(beats, "no heartbeat before the silence")
        return beats[-1]

    def assert_recovered_within_window(self, since):
        """Waits for the watchdog's reload after `since`; returns its time and the silence before it."""
        stamp, _ = self.server.wait_request(lambda p: is_player(p, recovered=True), RELOADED_WITHIN + 30,
                                            since=since)
        self.server.silent = False
        silence = stamp - self.last_beat_before(stamp)
        # The page is reloaded at the first 10-second check that finds the stamp 46 s old: after more
        # than 45 s, and on an idle machine by 56 s.
        self.assertGreater(silence, 45.0)
        self.assertLessEqual(silence, RELOADED_WITHIN)
        # The reloaded page beats again and is answered null.
        _, beat = self.server.wait_report(lambda r: is_beat(r) and "recovered=hang" in r["page"], 60, since=stamp)
        self.assertEqual((beat["ok"], beat["value"]), (True, None))
        return stamp, silence

    def assert_cursor_hidden_on_every_load(self, at_least):
        loads = [r for _, r in self.server.reports if r.get("event") == "load"]
        self.assertGreaterEqual(len(loads), at_least)
        self.assertEqual({r["cursor"] for r in loads}, {"none"})
