"""Start-up and closing of the real program: the window `main`, its launcher page under the page's
own content security policy, and the failures that end a start with exit code 101."""

import os
import re
import shutil
import subprocess
import time
import unittest

import harness as h


class Window(h.ProgramCase):
    def connect_as_admin(self, program):
        window = self.focus_address_field(program)
        h.xdotool(self.display, "type", "--delay", "15", self.server.origin)
        h.xdotool(self.display, "key", "Return")
        return window

    def test_window_main_and_closing(self):
        for args in ([], ["--unknown", "with blanks", "-x"]):
            with self.subTest(args=args):
                program = h.Program(self.display, self.profile, args=args)
                window = program.window()
                # Named after its executable, also where tools look for it by name.
                self.assertEqual(h.process_name(program.pid), "vantoma")
                pgrep = h.run("pgrep", "-x", "vantoma", check=False).stdout.split()
                self.assertIn(str(program.pid), pgrep)
                x, y, width, height = h.window_geometry(self.display, window)
                self.assertEqual((width, height), (1360, 860))
                # Centred: openbox adds its frame (a title bar on top) around the client area.
                self.assertLessEqual(abs(x - (self.display.width - width) // 2), 8)
                self.assertLessEqual(abs(y - (self.display.height - height) // 2), 40)
                hints = h.size_hints(self.display, window)
                self.assertIn("minimum size: 900 by 600", hints)
                self.assertNotIn("maximum size", hints)

                # Made smaller than it may be, it stops at its minimum size.
                h.xdotool(self.display, "windowsize", window, "500", "400")
                width, height = h.wait_for(lambda: (size := h.window_geometry(self.display, window)[2:]) != (1360, 860)
                                           and size, 60, what="the window's new size")
                self.assertEqual(width, 900)
                self.assertEqual(height, 600)

                self.assertEqual(program.close(), 0)

    def test_launcher_script_runs_only_with_its_hash(self):
        program = h.Program(self.display, self.profile)
        self.connect_as_admin(program)
        self.server.wait_request(lambda p: p == "/", 60)
        self.assertEqual(program.close(), 0)

        self.server.requests.clear()
        program = h.Program(self.display, self.profile, args=["wrong-hash"], executable=h.PROBE)
        self.connect_as_admin(program)
        # Longer than the script with its hash takes to connect, even on a busy machine.
        time.sleep(20)
        self.assertEqual(self.server.requests, [], "the page's script ran without its hash")

    def test_start_up_failures(self):
        no_display = self.profile.env(self.display)
        no_display.pop("DISPLAY")
        cases = [
            (h.EXECUTABLE, [], no_display, "main", "Vantoma konnte nicht gestartet werden: "),
            (h.PROBE, ["thread-fails"], self.profile.env(self.display), "main",
             "unable to create thread with 8MiB stack: Resource temporarily unavailable"),
            (h.PROBE, ["context-fails"], self.profile.env(self.display), "app-context",
             "the generated application context failed during its creation"),
        ]
        watcher = h.MapWatcher(self.display)
        try:
            for executable, args, env, thread, text in cases:
                with self.subTest(args=args, display="DISPLAY" in env):
                    results = []
                    maps = watcher.maps_during(lambda: results.append(
                        subprocess.run([executable, *args], env=env, capture_output=True, text=True, timeout=120)))
                    result = results[0]
                    self.assertEqual(result.returncode, 101, result.stderr)
                    self.assertIn(text, result.stderr)
                    self.assertRegex(result.stderr, rf"thread '{thread}' failed at .+:\d+")
                    if args == ["context-fails"]:
                        self.assertTrue(result.stderr.rstrip("\n").endswith(text), "the notice comes last")
                    self.assertEqual(maps, 0, "a window was shown")

            # The same watch sees the window of a start that succeeds, started while it watches.
            maps = watcher.maps_during(lambda: h.Program(self.display, self.profile).window())
            self.assertGreater(maps, 0)
        finally:
            watcher.close()

    def test_read_only_data_folder_is_named_and_the_program_starts(self):
        data = self.profile.paths["data"]
        folder = os.path.join(data, "de.vantoma.desktop")
        session = os.path.join(self.profile.paths["runtime"], "de.vantoma.desktop", "data")
        kept = f"what is stored is kept in {session} until the session ends"
        # The profile folder cannot be created; then it is there but cannot be written; and then
        # there is no folder of the login session either.
        for read_only, env, outcome in ((data, None, kept), (folder, None, kept),
                                        (folder, {"XDG_RUNTIME_DIR": "relative"},
                                         "what is stored there lasts only until the program ends")):
            with self.subTest(read_only=read_only, env=env):
                if read_only == folder and not os.path.isdir(folder):
                    os.mkdir(folder)
                program, reason = h.start_read_only(self.display, self.profile, [read_only], env=env)
                try:
                    window = program.window()
                    h.wait_for_launcher_page(self.display, window)
                    self.assertEqual(h.process_name(program.pid), "vantoma")
                    lines = [line for line in program.error_output().splitlines() if data in line]
                    self.assertEqual(lines, [f"Vantoma: the folder {folder} cannot be written: {reason}; {outcome}"])
                    self.assertEqual(os.path.isdir(session), env is None)
                    self.assertEqual(program.close(), 0)
                finally:
                    h.writable_again([read_only])
                    shutil.rmtree(os.path.dirname(session), ignore_errors=True)

    def test_exhausted_memory_aborts_after_one_line(self):
        env = self.profile.env(self.display)
        notes = None
        if "log_path=" in env.get("ASAN_OPTIONS", ""):
            # AddressSanitizer notes the refused request in its log: that note goes to a folder
            # of this test's own, and must be the only one. The abort is the expected end here.
            notes = os.path.join(self.profile.root, "sanitizer")
            os.mkdir(notes)
            for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
                env[name] = re.sub(r"log_path=[^:]*", f"log_path={notes}/report", env.get(name, ""))
            env["ASAN_OPTIONS"] += ":handle_abort=0"
        result = subprocess.run([h.PROBE, "exhaust-memory"], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, -6)  # SIGABRT
        self.assertEqual(result.stderr, f"memory allocation of {1 << 62} bytes failed\n")
        if notes:
            texts = []
            for name in os.listdir(notes):
                with open(os.path.join(notes, name)) as f:
                    texts.append(re.sub(r"^==(\S+?==)?\d+==", "", f.read()))  # ==<process>==<pid>==
            self.assertEqual(texts, [f"WARNING: AddressSanitizer failed to allocate {1 << 62:#x} bytes\n"])


if __name__ == "__main__":
    unittest.main()
