#!/usr/bin/env python3
"""From process start to the sample's first window on the screen, for each program given, runs
alternating so that both see the same machine; each window is closed from the X side (Alt+F4) and
the run ends with the program. Prints each program's median and the ratio to the first.

Usage: measure.py RUNS TITLE NAME=PROGRAM...   (DISPLAY and WINEPREFIX set; PROGRAM a Windows path)
"""
import statistics
import subprocess
import sys
import time


def window_of(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("0x") and ('"%s":' % title) in line:
            info = subprocess.run(["xwininfo", "-id", parts[0]], capture_output=True, text=True).stdout
            if "IsViewable" in info:
                return parts[0]
    return None


def one_run(program, title):
    start = time.monotonic()
    process = subprocess.Popen(["wine", program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < 120:
            window = window_of(title)
            if window:
                shown = time.monotonic() - start
                time.sleep(0.5)
                subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "alt+F4"],
                               timeout=30, check=True)
                code = process.wait(60)
                if code != 0:
                    raise RuntimeError("%s ended with %d" % (program, code))
                return shown
            if process.poll() is not None:
                raise RuntimeError("%s ended with %d before its window showed" % (program, process.returncode))
            time.sleep(0.01)
        raise RuntimeError("no window %r from %s" % (title, program))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(10)


def main():
    runs, title = int(sys.argv[1]), sys.argv[2]
    programs = [arg.split("=", 1) for arg in sys.argv[3:]]
    times = {name: [] for name, _ in programs}
    for name, program in programs:  # a warm-up each: the content cache is expanded once
        one_run(program, title)
    for _ in range(runs):
        for name, program in programs:
            times[name].append(one_run(program, title))
    first = statistics.median(times[programs[0][0]])
    for name, _ in programs:
        median = statistics.median(times[name])
        print("  %-34s median %6.0f ms  (min %5.0f, max %5.0f; %d runs)  ratio %.2f" % (
            name, median * 1000, min(times[name]) * 1000, max(times[name]) * 1000, runs, median / first))


if __name__ == "__main__":
    main()
