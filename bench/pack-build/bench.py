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


if __name__ == "__main__":
    main()
