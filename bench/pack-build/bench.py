#!/usr/bin/env python3
"""Runs the pack build benchmark; see run.sh. Prints the medians and their ratio."""
import os
import random
import shutil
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

TOOL, WORK, ROUNDS, LEVEL = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
FILES, FOLDERS = 2000, 40
SRC = os.path.join(WORK, "src")
TIMEOUT = 900


def make_folder():
    """The content benchmark's folder: about 2,000 files and 200 MB, half random, half repetitive."""
    if os.path.isdir(SRC):
        return
    rng = random.Random(2018)
    total = 0
    for i in range(FILES):
        folder = os.path.join(SRC + ".new", "dir%02d" % (i % FOLDERS))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(20000, 180000)
        text = (b"line %d of a repetitive product file\n" % i) * (size // 80 + 1)
        with open(os.path.join(folder, "file%04d.bin" % i), "wb") as f:
            f.write(rng.randbytes(size // 2) + text[: size - size // 2])
        total += size
    os.rename(SRC + ".new", SRC)
    print("folder: %d files, %.1f MB" % (FILES, total / 1e6))


def timed(args, cwd=None):
    start = time.monotonic()
    with open(os.path.join(WORK, "stdout.txt"), "wb") as out:
        rc = subprocess.run(args, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=TIMEOUT).returncode
    assert rc == 0, "%s failed with %d" % (args[0], rc)
    return time.monotonic() - start


def peak_memory(args):
    """Runs the program and samples the resident set of its Wine process; the peak in MiB."""
    name = args[-3].encode()  # the pack's path: no other process holds it
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    peak = 0
    start = time.monotonic()
    while process.poll() is None:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if name not in f.read():
                        continue
                with open("/proc/%s/status" % pid) as f:
                    for line in f:
                        if line.startswith(("VmHWM:", "VmRSS:")):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
        time.sleep(0.05)
    return process.wait(timeout=TIMEOUT), peak / 1024, time.monotonic() - start


def large_file():
    """One sparse file of 1.9 GiB: a build's memory must not grow with the size of its files."""
    big = os.path.join(WORK, "big")
    os.makedirs(big, exist_ok=True)
    with open(os.path.join(big, "huge.bin"), "wb") as f:
        f.truncate(int(1.9 * 1024 ** 3))
    pack = os.path.join(WORK, "big.zip")
    if os.path.exists(pack):
        os.remove(pack)
    rc, peak, seconds = peak_memory(["wine", TOOL, "build", win(big), win(pack), "--level", str(LEVEL)])
    print("  1.9 GiB sparse file: exit %d, %.1f s, peak resident set %.0f MiB" % (rc, seconds, peak))


def main():
    make_folder()
    ours, peer = os.path.join(WORK, "launcherpack.zip"), os.path.join(WORK, "infozip.zip")
    subprocess.run(["wine", TOOL], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)  # warms the prefix
    timed(["cat"] + [os.path.join(r, n) for r, _, ns in os.walk(SRC) for n in ns][:1])
    lp, iz = [], []
    for _ in range(ROUNDS):
        for path in (ours, peer):
            if os.path.exists(path):
                os.remove(path)
        iz.append(timed(["zip", "-r", "-q", "-%d" % LEVEL, peer, "."], cwd=SRC))
        lp.append(timed(["wine", TOOL, "build", win(SRC), win(ours), "--level", str(LEVEL)]))
    m_lp, m_iz = statistics.median(lp), statistics.median(iz)
    print("level %d, %d rounds, medians:" % (LEVEL, ROUNDS))
    print("  LauncherPack build (Wine)   %6.2f s   %6.1f MB" % (m_lp, os.path.getsize(ours) / 1e6))
    print("  Info-ZIP zip -r -q (native) %6.2f s   %6.1f MB" % (m_iz, os.path.getsize(peer) / 1e6))
    print("  ratio build / zip           %6.2f   (goal <= 1.2)" % (m_lp / m_iz))
    build = os.environ.get("QUOR_BENCH_BUILD", os.path.basename(os.path.dirname(os.path.abspath(TOOL))))
    figure("build-vs-zip", build, m_lp, m_iz, "s", ROUNDS, 1.2)
    large_file()


if __name__ == "__main__":
    main()
