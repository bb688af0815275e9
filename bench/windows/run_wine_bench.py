#!/usr/bin/python3
"""Start-up to first paint of the Windows twin under Wine against an empty Win32 window
under the same Wine, side by side in one run; and the size of the shipped 32-bit program
file with the share of it that is the window description.

  run_wine_bench.py --source . [--rounds 30]
"""

import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "windows"))
from wine_session import WineSession, winpath  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--rounds", type=int, default=30)
    args = ap.parse_args()
    x64 = os.path.join(args.source, "build", "windows-x64")
    x86 = os.path.join(args.source, "build", "windows-x86")
    files = [os.path.join(x64, "bin", "velmora.exe"),
             os.path.join(x64, "bench-bin", "velmora-empty-window.exe"),
             os.path.join(x64, "bench-bin", "velmora-startup-bench.exe")]
    shipped = os.path.join(x86, "bin", "velmora.exe")
    block = os.path.join(x86, "menu", "form1.block")
    missing = [f for f in files + [shipped, block] if not os.path.isfile(f)]
    if missing:
        print("missing (build the windows presets first): " + ", ".join(missing))
        return 1

    exe_size, block_size = os.path.getsize(shipped), os.path.getsize(block)
    print("32-bit program file: %d bytes; window description: %d bytes (%.1f%%); "
          "the rest: %d bytes" % (exe_size, block_size, 100.0 * block_size / exe_size,
                                  exe_size - block_size))

    with WineSession() as session:
        app = os.path.join(session.dir, "app")
        os.makedirs(app)
        for f in files:
            shutil.copy(f, app)
        done = session.wine([winpath(os.path.join(app, "velmora-startup-bench.exe")),
                             str(args.rounds), winpath(os.path.join(app, "velmora.exe")),
                             winpath(os.path.join(app, "velmora-empty-window.exe"))],
                            timeout=3600)
        sys.stdout.write(done.stdout)
        if done.returncode != 0:
            sys.stdout.write(done.stderr[-4000:])
            return 1
    medians = [float(m) for m in re.findall(r"median ([\d.]+) ms", done.stdout)]
    if len(medians) == 2:
        print("start-up to first paint under Wine (%d rounds each): velmora / empty window "
              "= %.3f" % (args.rounds, medians[0] / medians[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
