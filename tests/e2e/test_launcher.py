"""The launcher page in the real program: the stored choice survives a restart of the program, and
the administration mode switches start-at-login off."""

import os
import time
import unittest

import harness as h

ENTRY = "[Desktop Entry]\nType=Application\nName=Vantoma\nExec=/usr/bin/vantoma\n"


class LauncherInProgram(h.ProgramCase):
    def test_admin_mode_switches_start_at_login_off_and_the_choice_persists(self):
        os.makedirs(os.path.dirname(self.profile.machine_autostart))
        with open(self.profile.machine_autostart, "w") as f:
            f.write(ENTRY)

        program = h.Program(self.display, self.profile)
        self.focus_address_field(program)
        h.xdotool(self.display, "type", "--delay", "15", self.server.origin + "/")
        h.xdotool(self.display, "key", "Return")
        self.server.wait_request(lambda p: p == "/", 60)
        h.wait_for(lambda: not os.path.exists(self.profile.machine_autostart), 60, what="the entry's removal")
        self.assertFalse(os.path.exists(self.profile.user_autostart))
        self.assertEqual(program.close(), 0)

        # The next start finds the stored address; administration mode does not count down. A
        # countdown would connect 11 s after the page showed: waited for well past that, as a
        # busy machine may fire the page's timers late.
        self.server.requests.clear()
        program = h.Program(self.display, self.profile)
        self.focus_address_field(program)
        time.sleep(30)
        self.assertEqual(self.server.requests, [], "administration mode must not connect by itself")
        h.xdotool(self.display, "key", "Return")
        self.server.wait_request(lambda p: p == "/", 60)


if __name__ == "__main__":
    unittest.main()
