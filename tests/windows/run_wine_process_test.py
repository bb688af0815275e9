#!/usr/bin/python3
"""The Windows twin's program start under Wine, in one private Wine session:

1. velmora-process-check.exe: the program search, the system's text for a failed
   start and the null-pointer checks, from inside;
2. velmora.exe with no Explorer.exe beside it, the prefix's own removed, and a
   recording Explorer.exe planted in its current folder, which is also a relative PATH
   entry: a click must not start the planted one; the driver's "no-shell" checks see
   the error message and that nothing was started.

  run_wine_process_test.py --build build/windows-x64
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import WineSession, missing_build_files, winpath  # noqa: E402


def run(session, command, extra_env=None):
    """Runs one Windows program; prints its report; True when it passed."""
    try:
        done = session.wine(command, timeout=300, extra_env=extra_env)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else e.stdout
        sys.stdout.write(out or "")
        print("FAIL - %s did not finish within %d s" % (command[0], e.timeout))
        return False
    sys.stdout.write(done.stdout)
    if done.returncode != 0:
        sys.stdout.write(done.stderr[-4000:])
        print("FAIL - %s reports %d failed checks" % (command[0], done.returncode))
    return done.returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the windows-x64 build folder")
    args = ap.parse_args()
    bin_dir = os.path.join(args.build, "test-bin")
    files = {
        "program": os.path.join(args.build, "bin", "velmora.exe"),
        "check": os.path.join(bin_dir, "velmora-process-check.exe"),
        "driver": os.path.join(bin_dir, "velmora-wine-driver.exe"),
        "probe": os.path.join(bin_dir, "velmora-probe.dll"),
        "explorer": os.path.join(bin_dir, "Explorer.exe"),
    }
    if missing_build_files(files.values()):
        return 1

    with WineSession() as session:
        app = os.path.join(session.dir, "app")
        tools = os.path.join(session.dir, "tools")
        here = os.path.join(session.dir, "here")  # velmora's current folder and its log
        for d in (app, tools, here):
            os.makedirs(d)
        shutil.copy(files["program"], app)
        for name in ("check", "driver", "probe"):
            shutil.copy(files[name], tools)
        shutil.copy(files["explorer"], here)
        session.remove_shell()

        passed = run(session, [winpath(os.path.join(tools, "velmora-process-check.exe"))])
        # The driver starts velmora in the log folder; WINEPATH puts "." first on PATH.
        passed &= run(session, [winpath(os.path.join(tools, "velmora-wine-driver.exe")), "no-shell",
                                winpath(os.path.join(app, "velmora.exe")), winpath(here)],
                      extra_env={"VELMORA_EXPLORER_LOG": winpath(here), "WINEPATH": "."})
        return 0 if passed else 1


if __name__ == "__main__":
    # A test runner's timeout ends us with SIGTERM: leave through the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
