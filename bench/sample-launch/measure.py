#!/usr/bin/env python3
"""From process start to the sample's first window on the screen, for each program given, runs
alternating so that both see the same machine; each window is closed from the X side (Alt+F4) and
the run ends with the program. Prints each program's median and the ratio to the first. Also the
time to the first pixel a user sees: the splash (a window titled SPLASH_TITLE) or the program's
window, whichever shows first, against the first program's first window.

Usage: measure.py RUNS TITLE SPLASH_TITLE NAME=PROGRAM...   (DISPLAY and WINEPREFIX set; PROGRAM a
Windows path; QUOR_BENCH_BUILD names the build in the figure lines)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from figure import figure  # noqa: E402

# Wine's start.exe now and then fails to create a 64-bit program's process and says so; the
# program never ran, so that run is started again.
REFUSED = b"Application could not be started, or no application associated with the specified file."


class Refused(Exception):
    pass


def windows_of(titles):
    """Title -> id of each of the titles' windows that is viewable now, from one look at the tree."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = {}
    for line in tree.splitlines():
        parts = line.split()
        for title in titles:
            if title not in found and parts and parts[0].startswith("0x") and ('"%s":' % title) in line:
                info = subprocess.run(["xwininfo", "-id", parts[0]], capture_output=True, text=True).stdout
                if "IsViewable" in info:
                    found[title] = parts[0]
    return found


def one_run(program, title, splash_title):
    for _ in range(3):
        try:
            return one_attempt(program, title, splash_title)
        except Refused:
            continue
    raise RuntimeError("Wine refused to start %s three times" % program)


def one_attempt(program, title, splash_title):
    """(seconds to the first pixel, seconds to the program's window) of one start."""
    out = tempfile.TemporaryFile()
    start = time.monotonic()
    first_pixel = None
    process = subprocess.Popen(["wine", program], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < 120:
            found = windows_of([title, splash_title])
            if found and first_pixel is None:
                first_pixel = time.monotonic() - start
            window = found.get(title)
            if window:
                shown = time.monotonic() - start
                time.sleep(0.5)
                subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "alt+F4"],
                               timeout=30, check=True)
                code = process.wait(60)
                if code != 0:
                    raise RuntimeError("%s ended with %d" % (program, code))
                return first_pixel, shown
            if process.poll() is not None:
                out.seek(0)
                if out.read(len(REFUSED)) == REFUSED:
                    raise Refused()
                raise RuntimeError("%s ended with %d before its window showed" % (program, process.returncode))
            time.sleep(0.01)
        raise RuntimeError("no window %r from %s" % (title, program))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)


def main():
    runs, title, splash_title = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    programs = [arg.split("=", 1) for arg in sys.argv[4:]]
    build = os.environ.get("QUOR_BENCH_BUILD", "mingw-x64")
    times = {name: [] for name, _ in programs}
    pixels = {name: [] for name, _ in programs}
    for name, program in programs:  # a warm-up each: the content cache is expanded once
        one_run(program, title, splash_title)
    for _ in range(runs):
        for name, program in programs:
            pixel, shown = one_run(program, title, splash_title)
            pixels[name].append(pixel)
            times[name].append(shown)
    first = statistics.median(times[programs[0][0]])
    for name, _ in programs:
        median = statistics.median(times[name])
        print("  %-34s median %6.0f ms  (min %5.0f, max %5.0f; %d runs)  ratio %.2f" % (
            name, median * 1000, min(times[name]) * 1000, max(times[name]) * 1000, runs, median / first))
    for name, _ in programs[1:]:
        pixel = statistics.median(pixels[name])
        print("  %-34s first pixel (splash or window) median %6.0f ms  ratio to the first's window %.2f" % (
            name, pixel * 1000, pixel / first))
        figure("first-window-vs-direct-start", build, statistics.median(times[name]) * 1000, first * 1000, "ms", runs)
        figure("first-pixel-vs-direct-first-window", build, pixel * 1000, first * 1000, "ms", runs)


if __name__ == "__main__":
    main()
