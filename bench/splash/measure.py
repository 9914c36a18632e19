#!/usr/bin/env python3
"""One build's splash figures for bench/splash/run.sh: measure.py BUILD_DIR WORK_DIR RUNS.
Each launch is run by QuorSplashProbe, which writes a timeline: ms since CreateProcessW returned
at which the window became visible, and the process's CPU time every 250 ms."""
import os
import statistics
import subprocess
import sys
import time

BUILD, WORK, RUNS = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(WORK, exist_ok=True)
LAUNCHER = next(n for n in ("StavrikTestRunner64.exe", "StavrikTestRunner32.exe") if os.path.exists(os.path.join(BUILD, n)))


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def timeline(program, window_class, args, env=None):
    log = os.path.join(WORK, "timeline.txt")
    environment = dict(os.environ, **(env or {}))
    with open(os.path.join(WORK, "probe-out.txt"), "wb") as out:
        subprocess.run(["wine", os.path.join(BUILD, "QuorSplashProbe.exe"), "launch", win(log), window_class, "60000",
                        win(program), *args], env=environment, stdout=out, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, timeout=120)
    events = []
    for line in open(log).read().splitlines():
        parts = line.split(" ")
        events.append((parts[0], int(parts[1]), line))
    return events


def visible_at(events):
    return next(e[1] for e in events if e[0] == "splash" and " visible=1 " in e[2])


def cpu_share(events, shown, span_ms=5000):
    """CPU time over span_ms of wall time from half a second after the window showed."""
    samples = [(e[1], int(e[2].split(" ")[2])) for e in events if e[0] == "cpu"]
    first = next(s for s in samples if s[0] >= shown + 500)
    last = next(s for s in samples if s[0] >= first[0] + span_ms)
    return (last[1] - first[1]) / 10000 / (last[0] - first[0])


def launcher(wait_ms):
    args = ["-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary",
            "-Launcher::AssemblyFile:" + win(os.path.join(BUILD, "QuorNativeTarget.dll")),
            "-Launcher::MethodName:WaitAndRecordMessages"]
    return timeline(os.path.join(BUILD, LAUNCHER), "QuorvexLauncherSplash", args,
                    {"QUOR_NATIVE_TARGET_WAIT_MS": str(wait_ms)})


def minimal(wait_ms):
    return timeline(os.path.join(BUILD, "QuorMinimalSplash.exe"), "QuorMinimalSplash", [str(wait_ms)])


# One warm-up of each, then alternating runs.
launcher(500), minimal(500)
ours, peer = [], []
for _ in range(RUNS):
    ours.append(visible_at(launcher(300)))
    peer.append(visible_at(minimal(300)))
a, b = statistics.median(ours), statistics.median(peer)
print("  start to visible splash, median of %d: launcher %d ms, minimal layered window %d ms, ratio %.2f (goal <= 1.2: %s)"
      % (RUNS, a, b, a / b, "met" if a / b <= 1.2 else "missed"))
print("    launcher runs: %s" % ours)
print("    minimal runs:  %s" % peer)

events = launcher(7000)
share = cpu_share(events, visible_at(events))
events = minimal(7000)
idle = cpu_share(events, visible_at(events))
print("  CPU while shown, 5 s: launcher %.2f %% of one core (goal <= 5 %%: %s); minimal window %.2f %%"
      % (share * 100, "met" if share <= 0.05 else "missed", idle * 100))
