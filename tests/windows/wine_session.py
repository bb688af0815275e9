"""A private Wine session for one test: a fresh temporary WINEPREFIX, its own Xvfb
display (a free number chosen by Xvfb itself), the openbox window manager, and the
prefix set up as the tests need it:

- 宋体 / SimSun replaced by AR PL UMing CN (fonts-arphic-uming), so text shows real
  glyphs;
- Wine draws the window frames itself, as Windows would, so the window's outer
  rectangle on screen is the one the program sees.

Sessions share nothing, so tests that use them may run in parallel.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
WINE_FONTS = "/usr/share/wine/fonts"

REGISTRY = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"宋体"="AR PL UMing CN"
"SimSun"="AR PL UMing CN"

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="N"
"""


class SetupError(Exception):
    pass


def _die_with_parent():
    """Runs in the child: the display and the window manager end when the test does,
    even when it is killed."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def winpath(path):
    """The Windows name of a Unix path inside Wine (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def missing_build_files(paths):
    """Says which of the build's outputs are missing; True when any is (the test fails)."""
    missing = [p for p in paths if not os.path.isfile(p)]
    if missing:
        print("FAIL - the windows-x64 build is missing (build the preset first):")
        for p in missing:
            print("  " + p)
    return bool(missing)


class WineSession:
    def __init__(self, screen="1024x768x24"):
        self.screen = screen
        self.dir = tempfile.mkdtemp(prefix="velmora-wine-")
        self.prefix = os.path.join(self.dir, "prefix")
        self.env = None
        self._xvfb = None
        self._wm = None

    # -------------------------------------------------------------- lifetime
    def __enter__(self):
        try:
            self._start_display()
            self._start_prefix()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.env is not None:
            subprocess.run([WINESERVER, "-k"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for proc in (self._wm, self._xvfb):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise SetupError("Xvfb did not start")
        self.display = ":" + number
        env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "WINEARCH", "WINELOADER", "WINESERVER"):
            env.pop(key, None)
        env.update({
            "DISPLAY": self.display,
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No Mono or Gecko: nothing here needs them, and asking would stall.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": self.dir,
            "LC_ALL": "C.UTF-8",
        })
        self.env = env
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=_die_with_parent)

    def _start_prefix(self):
        done = self.wine(["wineboot", "-i"], timeout=300)
        if done.returncode != 0:
            raise SetupError("wineboot failed: " + done.stderr[-2000:])
        # Wine's own fonts (fonts-wine: Tahoma for captions, Marlett for the caption
        # buttons) where every Wine looks for them: Debian's Wine 8 misses their folder.
        fonts = os.path.join(self.windows_dir(), "Fonts")
        if os.path.isdir(WINE_FONTS):
            for name in sorted(os.listdir(WINE_FONTS)):
                if name.endswith(".ttf"):
                    shutil.copy(os.path.join(WINE_FONTS, name), fonts)
        reg = os.path.join(self.dir, "velmora.reg")
        with open(reg, "w", encoding="utf-16") as f:  # with a byte-order mark
            f.write(REGISTRY.replace("\n", "\r\n"))
        done = self.wine(["regedit", "/S", winpath(reg)], timeout=120)
        if done.returncode != 0:
            raise SetupError("regedit failed: " + done.stderr[-2000:])

    # -------------------------------------------------------------- running
    def wine(self, args, timeout=300, extra_env=None):
        """Runs a Windows program to its end; returns the CompletedProcess (text)."""
        return subprocess.run([WINE] + list(args), env=dict(self.env, **(extra_env or {})),
                              timeout=timeout, capture_output=True, text=True,
                              errors="replace")

    def popen(self, args, **kwargs):
        return subprocess.Popen([WINE] + list(args), env=self.env, text=True,
                                errors="replace", **kwargs)

    def screenshot(self, path, crop=None):
        """The display's root window as PNG; crop is (left, top, right, bottom)."""
        args = ["import", "-display", self.display, "-window", "root"]
        if crop:
            left, top, right, bottom = crop
            args += ["-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage"]
        subprocess.run(args + [path], env=self.env, check=True, timeout=60)

    def windows_dir(self):
        return os.path.join(self.prefix, "drive_c", "windows")

    def remove_shell(self):
        """Takes Wine's own explorer.exe out of the search path, so that a bare
        "Explorer" cannot be found anywhere."""
        for sub in ("", "system32"):
            path = os.path.join(self.windows_dir(), sub, "explorer.exe")
            if os.path.exists(path):
                os.rename(path, path + ".hidden")
