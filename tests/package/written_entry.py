"""The packaged program, run from the unpacked package, writes its start-at-login entry from its
launcher page; and the package's postrm removes such an entry on purge, and only then.

usage: written_entry.py UNPACKED_ROOT CONTROL_FOLDER (with tests/e2e on PYTHONPATH)
"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT, CONTROL = sys.argv.pop(1), sys.argv.pop(1)
PROGRAM = os.path.join(ROOT, "usr/bin/vantoma")
os.environ["VANTOMA_EXECUTABLE"] = PROGRAM

import harness as h  # noqa: E402  (reads the program's path when imported)


def values(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


class WrittenEntry(h.PlayerCase):
    def test_entry_names_the_program_and_purge_removes_it(self):
        self.connect_from_launcher()
        h.wait_for(lambda: os.path.exists(self.profile.machine_autostart), 30, what="the start-at-login entry")
        with open(self.profile.machine_autostart) as f:
            written = f.read()
        self.assertEqual((values(written)["Exec"], values(written)["TryExec"]), (PROGRAM, PROGRAM), written)
        check = h.run("desktop-file-validate", self.profile.machine_autostart, check=False)
        self.assertEqual(check.stdout + check.stderr, "")

        # What the installed program writes: the same, with the unpacked folder taken away, as its
        # path needs no quoting.
        installed = written.replace(ROOT, "")
        self.assertIn("TryExec=/usr/bin/vantoma\n", installed)
        other = installed.replace("/usr/bin/vantoma", "/opt/other/vantoma")
        for action, entry, stays in (("remove", installed, True), ("purge", other, True),
                                     ("purge", installed, False)):
            with self.subTest(action=action, entry=entry), tempfile.TemporaryDirectory() as dpkg_root:
                path = os.path.join(dpkg_root, "etc/xdg/autostart/Vantoma.desktop")
                os.makedirs(os.path.dirname(path))
                with open(path, "w") as f:
                    f.write(entry)
                subprocess.run(["sh", os.path.join(CONTROL, "postrm"), action],
                               env=dict(os.environ, DPKG_ROOT=dpkg_root), check=True)
                self.assertEqual(os.path.exists(path), stays)


if __name__ == "__main__":
    unittest.main()
