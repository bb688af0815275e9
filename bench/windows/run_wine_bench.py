#!/usr/bin/python3
"""Start-up to first paint of the Windows twin under Wine against an empty Win32 window
under the same Wine, side by side in one run; the size of the shipped 32-bit program
file with the share of it that is the window description; and the decode of the rows
of a photo that the window shows, from the whole JPEG and from its top band. With
--baseline, a second side-by-side run of the twin against another build of it (a copy
kept from before a change), which tells a small change apart from the machine's load.

  run_wine_bench.py --source . [--rounds 30] [--baseline OLD/velmora.exe]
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
    ap.add_argument("--baseline", help="another build of the 64-bit twin to compare with")
    args = ap.parse_args()
    x64 = os.path.join(args.source, "build", "windows-x64")
    x86 = os.path.join(args.source, "build", "windows-x86")
    files = [os.path.join(x64, "bin", "velmora.exe"),
             os.path.join(x64, "bench-bin", "velmora-empty-window.exe"),
             os.path.join(x64, "bench-bin", "velmora-startup-bench.exe"),
             os.path.join(x64, "bench-bin", "velmora-picture-bench.exe"),
             os.path.join(args.source, "resources", "image1.jpg")]
    shipped = os.path.join(x86, "bin", "velmora.exe")
    block = os.path.join(x86, "menu", "form1.block")
    missing = [f for f in files + [shipped, block] if not os.path.isfile(f)]
    if args.baseline and not os.path.isfile(args.baseline):
        missing.append(args.baseline)
    if missing:
        print("missing (build the windows presets first): " + ", ".join(missing))
        return 1

    exe_size, block_size = os.path.getsize(shipped), os.path.getsize(block)
    print("32-bit program file: %d bytes; window description: %d bytes (%.1f%%); "
          "the rest: %d bytes" % (exe_size, block_size, 100.0 * block_size / exe_size,
                                  exe_size - block_size))

    def ratio(done, what):
        medians = [float(m) for m in re.findall(r"median ([\d.]+) ms", done.stdout)]
        if len(medians) == 2:
            print("start-up to first paint under Wine (%d rounds each): %s = %.3f"
                  % (args.rounds, what, medians[0] / medians[1]))

    with WineSession() as session:
        app = os.path.join(session.dir, "app")
        os.makedirs(app)
        for f in files:
            shutil.copy(f, app)
        bench = winpath(os.path.join(app, "velmora-startup-bench.exe"))
        twin = winpath(os.path.join(app, "velmora.exe"))
        runs = [(winpath(os.path.join(app, "velmora-empty-window.exe")), "velmora / empty window")]
        if args.baseline:
            shutil.copy(args.baseline, os.path.join(app, "velmora-baseline.exe"))
            runs.append((winpath(os.path.join(app, "velmora-baseline.exe")), "velmora / baseline"))
        for other, what in runs:
            done = session.wine([bench, str(args.rounds), twin, other], timeout=3600)
            sys.stdout.write(done.stdout)
            if done.returncode != 0:
                sys.stdout.write(done.stderr[-4000:])
                return 1
            ratio(done, what)
        # The window shows three rows of each photo.
        done = session.wine([winpath(os.path.join(app, "velmora-picture-bench.exe")),
                             str(args.rounds * 5), winpath(os.path.join(app, "image1.jpg")), "3"],
                            timeout=600)
        sys.stdout.write(done.stdout + (done.stderr[-2000:] if done.returncode else ""))
        if done.returncode != 0:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
