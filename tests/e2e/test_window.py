"""Start-up and closing of the real program: the window `main`, its launcher page under the page's
own content security policy, and the failures that end a start with exit code 101."""

import os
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
                try:
                    window = program.window(60)
                    x, y, width, height = h.window_geometry(self.display, window)
                    self.assertEqual((width, height), (1360, 860))
                    # Centred: openbox adds its frame (a title bar on top) around the client area.
                    self.assertLessEqual(abs(x - (self.display.width - width) // 2), 8)
                    self.assertLessEqual(abs(y - (self.display.height - height) // 2), 40)
                    hints = h.size_hints(self.display, window)
                    self.assertIn("minimum size: 900 by 600", hints)
                    self.assertNotIn("maximum size", hints)

                    h.xdotool(self.display, "windowsize", window, "500", "400")
                    time.sleep(0.5)
                    self.assertGreaterEqual(h.window_geometry(self.display, window)[2:], (900, 600))

                    h.run("wmctrl", "-ic", window, env=self.display.env())
                    self.assertEqual(program.wait(20), 0)
                finally:
                    program.kill()

    def test_launcher_script_runs_only_with_its_hash(self):
        program = h.Program(self.display, self.profile)
        try:
            self.connect_as_admin(program)
            self.server.wait_request(lambda p: p == "/", 20)
        finally:
            program.kill()

        self.server.requests.clear()
        program = h.Program(self.display, self.profile, args=["wrong-hash"], executable=h.PROBE)
        try:
            self.connect_as_admin(program)
            time.sleep(6)
            self.assertEqual(self.server.requests, [], "the page's script ran without its hash")
        finally:
            program.kill()

    def test_start_up_failures(self):
        no_display = self.profile.env(self.display)
        no_display.pop("DISPLAY")
        cases = [
            (h.EXECUTABLE, [], no_display, "Vantoma konnte nicht gestartet werden: "),
            (h.PROBE, ["thread-fails"], self.profile.env(self.display),
             "unable to create thread with 8MiB stack: Resource temporarily unavailable"),
            (h.PROBE, ["context-fails"], self.profile.env(self.display),
             "the generated application context failed during its creation"),
        ]
        for executable, args, env, text in cases:
            with self.subTest(args=args, display="DISPLAY" in env):
                result = subprocess.run([executable, *args], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 101, result.stderr)
                self.assertIn(text, result.stderr)
                self.assertRegex(result.stderr, r"thread '[^']+' failed at .+:\d+")
                if args == ["context-fails"]:
                    self.assertTrue(result.stderr.rstrip("\n").endswith(text), "the notice comes last")
                    self.assertIn("thread 'app-context' failed", result.stderr)
                windows = h.run("xdotool", "search", "--name", "^Vantoma$", env=self.display.env(), check=False)
                self.assertEqual(windows.stdout.strip(), "")


    def test_exhausted_memory_aborts_after_one_line(self):
        result = subprocess.run([h.PROBE, "exhaust-memory"], env=self.profile.env(self.display),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, -6)  # SIGABRT
        self.assertEqual(result.stderr, f"memory allocation of {1 << 62} bytes failed\n")


if __name__ == "__main__":
    unittest.main()
