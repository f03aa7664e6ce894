"""Fails when the sanitizers wrote any report during the end-to-end tests, and shows them.

usage: sanitizer_reports.py FOLDER
"""

import pathlib
import sys


def main(folder):
    reports = sorted(path for path in pathlib.Path(folder).iterdir() if path.is_file())
    for report in reports:
        lines = report.read_text(encoding="utf-8", errors="replace").splitlines()
        print(f"==== {report.name} ({len(lines)} lines)")
        print("\n".join(lines[:200]))
    if reports:
        print(f"{len(reports)} sanitizer report(s) in {folder}")
        return 1
    print(f"no sanitizer report in {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
