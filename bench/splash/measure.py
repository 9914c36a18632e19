#!/usr/bin/env python3
"""One build's splash figures for bench/splash/run.sh: measure.py BUILD_DIR WORK_DIR RUNS.
Each launch is run by QuorSplashProbe, which writes a timeline: ms since CreateProcessW returned
at which the window became visible, and the process's CPU time every 250 ms."""
import os
import statistics
import subprocess
import sys
import time

# Windows paths as the suites make them. The timed starts stay plain runs: a start made again after a
# refusal would be timed with it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support", "winerun"))
from winerun import win  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from figure import figure  # noqa: E402

BUILD, WORK, RUNS = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(WORK, exist_ok=True)
LAUNCHER = next(n for n in ("StavrikTestRunner64.exe", "StavrikTestRunner32.exe") if os.path.exists(os.path.join(BUILD, n)))


def timeline(program, window_class, args, env=None):
    """The probe's timeline of one run; a run that never showed its window (Wine now and then
    refuses a process start under load) is repeated."""
    log = os.path.join(WORK, "timeline.txt")
    environment = dict(os.environ, **(env or {}))
    for _ in range(5):
        with open(os.path.join(WORK, "probe-out.txt"), "wb") as out:
            subprocess.run(["wine", os.path.join(BUILD, "QuorSplashProbe.exe"), "launch", win(log), window_class, "60000",
                            win(program), *args], env=environment, stdout=out, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=120)
        events = []
        with open(log) as f:
            for line in f.read().splitlines():
                parts = line.split(" ")
                if len(parts) > 1 and parts[1].isdigit():
                    events.append((parts[0], int(parts[1]), line))
        if any(e[0] == "splash" and " visible=1 " in e[2] for e in events):
            return events
    raise SystemExit("%s never showed its window: %s" % (program, [e[2] for e in events]))


def visible_at(events):
    return next(e[1] for e in events if e[0] == "splash" and " visible=1 " in e[2])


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
figure("splash-visible-vs-minimal-window", os.path.basename(os.path.normpath(BUILD)), a, b, "ms", RUNS, 1.2)
print("    launcher runs: %s" % ours)
print("    minimal runs:  %s" % peer)

def unix_process(exe_name):
    """The Unix process of a running Wine program, by the program's name in its command line."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].decode(errors="replace").lower().endswith(exe_name.lower()):
            return int(pid)
    return None


def cpu_seconds(pid):
    """User and system time of every thread of the process, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_while_shown(program, window_class, args, env=None, span=5.0):
    """The program's CPU time over `span` seconds of wall time, from half a second after its window
    showed; read from /proc on the Unix side, with the probe looking at the windows only every 250 ms."""
    log = os.path.join(WORK, "timeline-cpu.txt")
    if os.path.exists(log):
        os.remove(log)
    environment = dict(os.environ, QUOR_PROBE_POLL_MS="250", **(env or {}))
    with open(os.path.join(WORK, "probe-out.txt"), "wb") as out:
        probe = subprocess.Popen(["wine", os.path.join(BUILD, "QuorSplashProbe.exe"), "launch", win(log), window_class,
                                  "60000", win(program), *args], env=environment, stdout=out,
                                 stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(log) and " visible=1 " in open(log).read():
                break
            time.sleep(0.05)
        time.sleep(0.5)
        pid = unix_process(os.path.basename(program))
        begin_wall, begin_cpu = time.monotonic(), cpu_seconds(pid)
        time.sleep(span)
        end_wall, end_cpu = time.monotonic(), cpu_seconds(pid)
        probe.wait(120)
    return (end_cpu - begin_cpu) / (end_wall - begin_wall)


share = cpu_while_shown(os.path.join(BUILD, LAUNCHER), "QuorvexLauncherSplash",
                        ["-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary",
                         "-Launcher::AssemblyFile:" + win(os.path.join(BUILD, "QuorNativeTarget.dll")),
                         "-Launcher::MethodName:WaitAndRecordMessages"], {"QUOR_NATIVE_TARGET_WAIT_MS": "7000"})
idle = cpu_while_shown(os.path.join(BUILD, "QuorMinimalSplash.exe"), "QuorMinimalSplash", ["7000"])
print("  CPU while shown, 5 s: launcher %.2f %% of one core (goal <= 5 %%: %s); minimal window %.2f %%"
      % (share * 100, "met" if share <= 0.05 else "missed", idle * 100))
# CPU seconds against the same wall seconds: the share of one core.
figure("cpu-while-shown-vs-wall-time", os.path.basename(os.path.normpath(BUILD)), share * 5, 5, "s", 1, 0.05)
