#!/usr/bin/env python3
"""The sample product on the real CLR inside Wine, on a private Xvfb. ContentViewer.exe started as
it is by Wine's mscoree: with --print it writes its line and ends with 0; without, its window
appears with text drawn in it (WinForms finds a sans-serif font), read back from the X side, and a
close from the X side ends it with its exit code. ContentViewerLauncher.exe, the sample as the
build brands it (its pack, splash, icon and the entry point read by `brand --entry`), started with
no argument typed: with --print its line names the content cache; interactively its splash shows,
hands over to the program's window within the documented time, and the close of that window ends
the launch with the program's exit code.

Usage: test_content_viewer.py SAMPLE_DIR LAUNCHER WORK_DIR   (WINEPREFIX etc. come from wine-mono-env.sh)
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import REFUSED, run_into  # noqa: E402

ARGS = sys.argv[1:4] if len(sys.argv) >= 4 else ["", "", ""]
SAMPLE_DIR, LAUNCHER, WORK = ARGS
sys.argv[1:] = sys.argv[4:]

TITLE = "Content Viewer"
SPLASH_TITLE = "Starting Quorvex Content Viewer"
# The splash looks for the program's window every 500 ms and then fills its bar in 500 ms; the
# rest is the time xwininfo takes to see it go.
HANDOVER_LIMIT = 2.0
CONTENT = ["Licence.txt", "Notes.txt", "Welcome.txt"]
SCREEN_W, SCREEN_H = 1280, 1024
ENV = {}


def program():
    return "Z:" + os.path.join(os.path.abspath(SAMPLE_DIR), "ContentViewer.exe").replace("/", "\\")


def launcher():
    return "Z:" + os.path.abspath(LAUNCHER).replace("/", "\\")


def decode(data):
    """The launcher's own messages are UTF-16 with a byte-order mark; a program's lines plain text."""
    if data[:2] == b"\xff\xfe":
        return data[2:].decode("utf-16-le", "replace")
    return data.decode("utf-8", "replace")


def run(args, timeout=180):
    with tempfile.TemporaryFile(dir=WORK) as out:
        rc = run_into(args, out, env=ENV, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
        out.seek(0)
        return rc, decode(out.read())


def shown_windows(titles):
    """Title -> id of each of the titles' top-level windows that is on the screen now."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=ENV, capture_output=True, text=True).stdout
    found = {}
    for title in titles:
        for match in re.finditer(r'^\s*(0x[0-9a-f]+) "%s": .*?(\d+)x(\d+)\+' % re.escape(title), tree, re.M):
            if int(match.group(2)) > 100 and int(match.group(3)) > 100 and window_viewable(match.group(1)):
                found[title] = match.group(1)
    return found


def window_viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], env=ENV, capture_output=True, text=True)
    return info.returncode == 0 and "IsViewable" in info.stdout


def start(args, out, titles):
    """A program left running, started again while Wine's start.exe refuses it (see winerun): a
    refused start ends at once, before any of the titles' windows shows."""
    for _ in range(3):
        out.seek(0)
        out.truncate()
        process = subprocess.Popen(args, env=ENV, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 3
        while process.poll() is None and time.monotonic() < deadline and not shown_windows(titles):
            time.sleep(0.02)
        out.seek(0)
        if process.poll() is None or out.read(len(REFUSED)) != REFUSED:
            return process
    return process


def stop(process):
    """Ends a launch a test gave up on, with whatever the prefix still runs of it."""
    if process.poll() is None:
        process.kill()
        process.wait(10)
        subprocess.run(["wineserver", "-k"], env=ENV, timeout=60)


def setUpModule():
    os.makedirs(WORK, exist_ok=True)
    ENV.update(os.environ)
    xvfb, ENV["DISPLAY"] = winerun.start_xvfb(WORK, SCREEN_W, SCREEN_H)
    globals()["XVFB_PROCESS"] = xvfb
    # Without a window manager Wine waits 2 s for each top-level window to be withdrawn; unmanaged
    # windows have no such wait, as on a desktop.
    rc, output = run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"])
    assert rc == 0, output
    # What a .NET Framework 4.8 installation writes, which the launcher checks before it starts the
    # runtime (the sample asks for 4.5); Mono in this prefix stands in for it.
    for view in ("64", "32"):
        for name, kind, data in (("Install", "REG_DWORD", "1"), ("Release", "REG_DWORD", "528040"),
                                 ("Version", "REG_SZ", "4.8.03761")):
            rc, output = run(["wine", "reg", "add", r"HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full", "/v", name,
                              "/t", kind, "/d", data, "/f", "/reg:" + view])
            assert rc == 0, output


def tearDownModule():
    XVFB_PROCESS.terminate()
    XVFB_PROCESS.wait(10)


def find_window(title, timeout=90):
    """Id and geometry of the top-level X window named title, as xwininfo lists it."""
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "%s": .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)' % re.escape(title), re.M)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=ENV, capture_output=True, text=True).stdout
        for match in pattern.finditer(tree):
            window, w, h = match.group(1), int(match.group(2)), int(match.group(3))
            if w > 100 and h > 100:
                return window, w, h
        time.sleep(0.5)
    return None


def window_exists(window):
    return subprocess.run(["xwininfo", "-id", window], env=ENV, capture_output=True).returncode == 0


def close_window(window):
    """What a user's Alt+F4 does: the keys through the X server to the focused window."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=ENV, check=True, timeout=30)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=ENV, check=True, timeout=30)


def window_pixels(window):
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=ENV, capture_output=True,
                          check=True, timeout=60).stdout
    return [shot[i:i + 3] for i in range(0, len(shot) - 2, 3)]


class ContentViewerTest(unittest.TestCase):
    def test_print_names_the_files_domain_base_and_runtime(self):
        rc, output = run(["wine", program(), "--print"])
        self.assertEqual(rc, 0, output)
        line = output.strip().splitlines()[-1] if output.strip() else ""
        match = re.fullmatch(r"Read (.*); domain (.*); base (.*); runtime (\d+\.\d+\.\d+\.\d+)", line)
        self.assertIsNotNone(match, "unexpected output: %r" % output)
        self.assertEqual(match.group(1).split(", "), CONTENT)
        self.assertEqual(match.group(2), "ContentViewer.exe")
        self.assertEqual(match.group(3).rstrip("\\").lower(), program().rsplit("\\", 1)[0].lower())
        self.assertTrue(match.group(4).startswith("4."), line)

    def test_window_shows_text_and_closes(self):
        with tempfile.TemporaryFile(dir=WORK) as out:
            viewer = start(["wine", program(), "--exit-code", "5"], out, [TITLE])
            try:
                found = find_window(TITLE)
                if found is None:
                    out.seek(0)
                    self.fail("no window titled %r appeared; output: %s" % (TITLE, out.read().decode("utf-8", "replace")))
                window, w, h = found
                # Let the list fill in; a window that failed to paint stays one colour.
                time.sleep(2)
                pixels = window_pixels(window)
                self.assertEqual(len(pixels), w * h)
                counts = {}
                for p in pixels:
                    counts[p] = counts.get(p, 0) + 1
                background = max(counts, key=counts.get)
                dark = sum(n for p, n in counts.items() if sum(p) < 3 * 80)
                self.assertGreater(len(counts), 8, "the window holds only %d colours" % len(counts))
                self.assertGreater(dark, 300, "hardly any dark (text) pixels: %d; background %r" % (dark, background))
                close_window(window)
                self.assertEqual(viewer.wait(60), 5)
                self.assertFalse(window_exists(window))
            finally:
                stop(viewer)



class BrandedLauncherTest(unittest.TestCase):
    """Needs the product's arguments to reach Main(string[]): --print and --exit-code are typed
    after nothing of the launcher's own."""

    def test_print_runs_the_program_from_the_content_cache(self):
        rc, output = run(["wine", launcher(), "-Launcher::NonInteractive", "--print"])
        self.assertEqual(rc, 0, output)
        lines = [l for l in output.splitlines() if l.startswith("Read ")]
        self.assertEqual(len(lines), 1, "unexpected output: %r" % output)
        match = re.fullmatch(r"Read (.*); domain (.*); base (.*); runtime (\d+\.\d+\.\d+\.\d+)", lines[0].strip())
        self.assertIsNotNone(match, lines[0])
        self.assertEqual(match.group(1).split(", "), CONTENT)
        # The program runs from the expanded pack in the per-user cache, not from the build's folder.
        base = match.group(3).lower()
        self.assertIn("\\quorvex\\content viewer\\", base)
        self.assertNotIn(os.path.dirname(os.path.abspath(LAUNCHER)).replace("/", "\\").lower(), base)
        self.assertTrue(match.group(4).startswith("4."), lines[0])

    def test_splash_hands_over_to_the_window_and_the_close_ends_the_launch(self):
        with tempfile.TemporaryFile(dir=WORK) as out:
            launch = start(["wine", launcher(), "--exit-code", "7"], out, [SPLASH_TITLE, TITLE])
            try:
                # Both windows watched at once: the splash may be short when the runtime starts fast.
                splash = window = shown = None
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and launch.poll() is None:
                    now = shown_windows([SPLASH_TITLE, TITLE])
                    splash = splash or now.get(SPLASH_TITLE)
                    if window is None and TITLE in now:
                        window, shown = now[TITLE], time.monotonic()
                    if window is not None and SPLASH_TITLE not in now:
                        break
                    time.sleep(0.02)
                if splash is None or window is None:
                    out.seek(0)
                    self.fail("splash %r, window %r; output: %s" % (splash, window, decode(out.read())))
                handover = time.monotonic() - shown
                self.assertLess(handover, HANDOVER_LIMIT, "the splash stayed %.1f s after the window showed" % handover)
                self.assertTrue(window_viewable(window), "the program's window went with the splash")
                close_window(window)
                self.assertEqual(launch.wait(60), 7)
            finally:
                stop(launch)

if __name__ == "__main__":
    unittest.main()
