#!/usr/bin/python3
"""Runs the Windows twin (the x86-64 build) under Wine with the Win32 test driver.

  run_wine_test.py window     --build build/windows-x64 --source .
      every check of the window, its controls and buttons, with a recording
      Explorer.exe beside the program
  run_wine_test.py no-shell   --build build/windows-x64 --source .
      no Explorer.exe anywhere: a click shows the error message, the program goes on
  run_wine_test.py screenshot --build build/windows-x64 --source . --out wine.png
      the window as Wine shows it, cropped to its frame

The cross build's outputs must exist; a missing one fails the test.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import WineSession, missing_build_files, winpath  # noqa: E402


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.rstrip("\n"))
            if m:
                return m.group(1)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["window", "no-shell", "screenshot"])
    ap.add_argument("--build", required=True, help="the windows-x64 build folder")
    ap.add_argument("--source", required=True, help="the source tree")
    ap.add_argument("--out", help="screenshot file (screenshot mode)")
    args = ap.parse_args()

    files = {
        "program": os.path.join(args.build, "bin", "velmora.exe"),
        "driver": os.path.join(args.build, "test-bin", "velmora-wine-driver.exe"),
        "probe": os.path.join(args.build, "test-bin", "velmora-probe.dll"),
        "explorer": os.path.join(args.build, "test-bin", "Explorer.exe"),
        "cache": os.path.join(args.build, "CMakeCache.txt"),
    }
    if missing_build_files(files.values()):
        return 1
    host = cache_value(args.build, "VELMORA_SITE_HOST")
    if not host:
        print("FAIL - no VELMORA_SITE_HOST in " + files["cache"])
        return 1

    with WineSession() as session:
        app = os.path.join(session.dir, "app")
        tools = os.path.join(session.dir, "tools")
        log = os.path.join(session.dir, "log")
        for d in (app, tools, log):
            os.makedirs(d)
        shutil.copy(files["program"], app)
        if args.mode == "window":
            shutil.copy(files["explorer"], app)  # the program's own folder is searched first
        shutil.copy(files["driver"], tools)
        shutil.copy(files["probe"], tools)
        if args.mode == "no-shell":
            session.remove_shell()
        exe = winpath(os.path.join(app, "velmora.exe"))
        driver = winpath(os.path.join(tools, "velmora-wine-driver.exe"))
        resources = os.path.join(args.source, "resources")

        if args.mode == "screenshot":
            return screenshot(session, driver, exe, winpath(log), args.out)

        command = [driver, args.mode, exe, winpath(log)]
        if args.mode == "window":
            command += [host, winpath(os.path.join(resources, "velmora.ico")),
                        winpath(os.path.join(resources, "picture2.gif")),
                        winpath(os.path.join(resources, "image1.jpg"))]
        try:
            done = session.wine(command, timeout=300,
                                extra_env={"VELMORA_EXPLORER_LOG": winpath(log)})
        except subprocess.TimeoutExpired as e:
            out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else e.stdout
            sys.stdout.write(out or "")
            print("FAIL - the driver did not finish within %d s" % e.timeout)
            return 1
        sys.stdout.write(done.stdout)
        if done.returncode != 0:
            sys.stdout.write(done.stderr[-4000:])
            print("FAIL - the driver reports %d failed checks" % done.returncode)
        return 0 if done.returncode == 0 else 1


def screenshot(session, driver, exe, log, out):
    if not out:
        print("FAIL - screenshot needs --out")
        return 1
    proc = session.popen([driver, "show", exe, log], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = ""
    for line in proc.stdout:
        if line.startswith("READY"):
            break
    if not line.startswith("READY"):
        proc.kill()
        print("FAIL - the program did not show its window")
        return 1
    left, top, right, bottom = (int(v) for v in line.split()[1:5])
    session.screenshot(out, crop=(left, top, right, bottom))
    proc.stdin.write("done\n")
    proc.stdin.close()
    proc.wait(timeout=60)
    print("wrote %s (%dx%d)" % (out, right - left, bottom - top))
    return 0


if __name__ == "__main__":
    # A test runner's timeout ends us with SIGTERM: leave through the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
