#!/usr/bin/env python3
"""The sample product, ContentViewer.exe, started as it is by Wine's mscoree on the real CLR: with
--print it writes its line and ends with 0; without, its window appears on a private Xvfb with
text drawn in it (WinForms finds a sans-serif font), read back from the X side, and closes when
asked.

Usage: test_content_viewer.py SAMPLE_DIR WORK_DIR   (WINEPREFIX etc. come from wine-mono-env.sh)
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
from winerun import run_into  # noqa: E402

ARGS = sys.argv[1:3] if len(sys.argv) >= 3 else ["", ""]
SAMPLE_DIR, WORK = ARGS
sys.argv[1:] = sys.argv[3:]

TITLE = "Content Viewer"
CONTENT = ["Licence.txt", "Notes.txt", "Welcome.txt"]
SCREEN_W, SCREEN_H = 1280, 1024
ENV = {}


def program():
    return "Z:" + os.path.join(os.path.abspath(SAMPLE_DIR), "ContentViewer.exe").replace("/", "\\")


def run(args, timeout=180):
    with tempfile.TemporaryFile(dir=WORK) as out:
        rc = run_into(args, out, env=ENV, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
        return rc, out.read().decode("utf-8", "replace")


def setUpModule():
    os.makedirs(WORK, exist_ok=True)
    ENV.update(os.environ)
    number = tempfile.TemporaryFile(dir=WORK)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                             "-nolisten", "tcp"], pass_fds=[number.fileno()], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    globals()["XVFB_PROCESS"] = xvfb
    text = ""
    for _ in range(100):
        number.seek(0)
        text = number.read().decode().strip()
        if text:
            break
        time.sleep(0.1)
    assert text, "Xvfb did not start"
    ENV["DISPLAY"] = ":" + text
    # Wine 8's GDI+ takes its sans-serif family from Microsoft Sans Serif or Tahoma only, and this
    # Wine loads neither (fonts-wine's Tahoma stays in its data folder): the prefix is told to
    # answer for Microsoft Sans Serif with Liberation Sans, which fontconfig gives Wine.
    rc, output = run(["wine", "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "Microsoft Sans Serif",
                      "/d", "Liberation Sans", "/f"])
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
            viewer = subprocess.Popen(["wine", program()], env=ENV, stdout=out, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL)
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
                rc, output = run(["wine", "taskkill", "/im", "ContentViewer.exe"])
                self.assertEqual(rc, 0, output)
                self.assertEqual(viewer.wait(60), 0)
                self.assertIsNone(find_window(TITLE, timeout=5))
            finally:
                if viewer.poll() is None:
                    viewer.kill()
                    viewer.wait(10)


if __name__ == "__main__":
    unittest.main()
