#!/usr/bin/python3
"""A start-up error of the Windows twin under Wine: the picture box's GIF damaged inside a
copy of the program, the error box must stay until OK is pressed, then the program ends
with status 1.

  run_wine_start_error.py --build build/windows-x64 --source .

The GIF is found in the program file by its bytes (resources/picture2.gif) and its first
image's compressed data overwritten, the signature and the block structure kept, so the
file still reads as a GIF and only its decoding fails.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import WINE, WineSession, missing_build_files, winpath  # noqa: E402

TITLE = "Velmora"
# Upper bounds for a loaded machine; nothing here is timed.
SHOW_LIMIT = 180
EXIT_LIMIT = 60
# How long the box must outlive its first sight: a box that a queued quit closes goes
# within a few milliseconds.
STAY = 2.0


def first_image_data(gif):
    """The offsets of the bytes inside the first image's LZW data sub-blocks (the
    sub-block length bytes left out)."""
    if gif[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("no GIF signature")
    at = 13
    if gif[10] & 0x80:
        at += 3 << ((gif[10] & 7) + 1)
    while at < len(gif):
        kind = gif[at]
        if kind == 0x21:  # extension: label, then sub-blocks
            at += 2
            while gif[at]:
                at += gif[at] + 1
            at += 1
        elif kind == 0x2C:  # image descriptor
            packed = gif[at + 9]
            at += 10
            if packed & 0x80:
                at += 3 << ((packed & 7) + 1)
            at += 1  # LZW minimum code size
            offsets = []
            while gif[at]:
                offsets.extend(range(at + 1, at + 1 + gif[at]))
                at += gif[at] + 1
            return offsets
        else:
            break
    raise ValueError("no image in the GIF")


def damaged_program(program, gif):
    data = bytearray(program)
    at = data.find(gif)
    if at < 0 or data.find(gif, at + 1) >= 0:
        raise ValueError("the picture box's GIF is not in the program exactly once")
    # All ones: codes far past the decoder's table, which no decoder can follow.
    for offset in first_image_data(gif):
        data[at + offset] = 0xFF
    return bytes(data)


def xdotool(session, *args):
    return subprocess.run(["xdotool"] + list(args), env=session.env, capture_output=True,
                          text=True, timeout=30)


def boxes(session):
    """The visible top-level windows titled exactly like the box."""
    done = xdotool(session, "search", "--onlyvisible", "--name", "^%s$" % TITLE)
    return done.stdout.split()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="the windows-x64 build folder")
    ap.add_argument("--source", required=True, help="the source tree")
    args = ap.parse_args()

    program_path = os.path.join(args.build, "bin", "velmora.exe")
    gif_path = os.path.join(args.source, "resources", "picture2.gif")
    if missing_build_files((program_path, gif_path)):
        return 1
    with open(program_path, "rb") as f:
        program = f.read()
    with open(gif_path, "rb") as f:
        gif = f.read()
    try:
        damaged = damaged_program(program, gif)
    except ValueError as e:
        print("FAIL - " + str(e))
        return 1

    with WineSession() as session:
        app = os.path.join(session.dir, "app")
        os.makedirs(app)
        exe = os.path.join(app, "velmora.exe")
        with open(exe, "wb") as f:
            f.write(damaged)
        # Wine's message-box trace gives the box's text.
        trace = os.path.join(session.dir, "trace.txt")
        with open(trace, "w") as err:
            proc = subprocess.Popen([WINE, winpath(exe)], cwd=app,
                                    env=dict(session.env, WINEDEBUG="+msgbox"),
                                    stdout=subprocess.DEVNULL, stderr=err)
        try:
            return drive(session, proc, trace)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def box_texts(trace):
    with open(trace, encoding="utf-8", errors="replace") as f:
        return [line.split(":MSGBOX_OnInit ", 1)[1].strip() for line in f
                if ":MSGBOX_OnInit " in line]


def drive(session, proc, trace):
    deadline = time.monotonic() + SHOW_LIMIT
    found = []
    while not found and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.2)
        found = boxes(session)
    if not found:
        if proc.poll() is None:
            print("FAIL - no window titled %r within %d s" % (TITLE, SHOW_LIMIT))
        else:
            print("FAIL - the program ended with status %d and no box was seen" % proc.returncode)
        return 1
    # The text is traced as the box is set up, before it shows; give the trace a moment
    # to reach the file all the same.
    texts = box_texts(trace)
    deadline = time.monotonic() + 30
    while not texts and time.monotonic() < deadline:
        time.sleep(0.2)
        texts = box_texts(trace)
    if len(texts) != 1 or "Picture2" not in texts[0] or "decode" not in texts[0]:
        print("FAIL - the box should say that Picture2's picture cannot be decoded; it says:")
        for t in texts:
            print("  " + t)
        return 1
    print("PASS - the error box shows: " + texts[0])

    time.sleep(STAY)
    if proc.poll() is not None:
        print("FAIL - the program ended with status %d before OK was pressed" % proc.returncode)
        return 1
    if not boxes(session):
        print("FAIL - the box closed before OK was pressed")
        return 1
    print("PASS - the box stays while nobody answers it")

    # OK is the box's default button: Return presses it. The key goes to the focused
    # window, so the box is made active first; one more press covers a key that arrived
    # before the focus did.
    status = None
    for _ in range(3):
        box = boxes(session)
        if box:
            xdotool(session, "windowactivate", "--sync", box[0])
            xdotool(session, "key", "Return")
        try:
            status = proc.wait(timeout=EXIT_LIMIT / 3)
            break
        except subprocess.TimeoutExpired:
            continue
    if status is None:
        print("FAIL - the program did not end after OK was pressed")
        return 1
    if status != 1:
        print("FAIL - exit status %d after OK, expected 1" % status)
        return 1
    print("PASS - after OK the program ends with status 1")
    return 0


if __name__ == "__main__":
    # A test runner's timeout ends us with SIGTERM: leave through the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
