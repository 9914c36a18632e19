#!/usr/bin/env python3
"""Runs the content expansion benchmark; see run.sh. Prints a table of medians."""
import os
import random
import resource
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

TOOL, WORK, ROUNDS, OBJDUMP = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
FILES, FOLDERS = 2000, 40
# Warm starts are short and the machine is shared: each round repeats them.
WARM_REPEATS = 4
MINIUNZ = os.path.join(WORK, "miniunz.exe")
LOOP = os.path.join(WORK, "AttributeLoop.exe")
INPROCESS = os.path.join(WORK, "ExpandBench.exe")
# ExpandBench.exe branded with the pack: it holds the pack in its resources, as a launcher does.
PACKED = os.path.join(WORK, "ExpandBenchPacked.exe")
# The same, built without the look-ahead's helper threads (run.sh), branded alike.
INPROCESS_OFF = os.path.join(WORK, "ExpandBenchNoLookAhead.exe")
PACKED_OFF = os.path.join(WORK, "ExpandBenchNoLookAheadPacked.exe")
PACK = os.path.join(WORK, "pack.zip")
TIMEOUT = 600


def make_pack():
    """About 2,000 files and 200 MB, half random and half repetitive, zipped by Info-ZIP."""
    if os.path.exists(PACK):
        return
    src = os.path.join(WORK, "src")
    shutil.rmtree(src, ignore_errors=True)
    rng = random.Random(2018)
    total = 0
    for i in range(FILES):
        folder = os.path.join(src, "dir%02d" % (i % FOLDERS))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(20000, 180000)
        text = (b"line %d of a repetitive product file\n" % i) * (size // 80 + 1)
        data = rng.randbytes(size // 2) + text[: size - size // 2]
        with open(os.path.join(folder, "file%04d.(PCFAction SaveFile).bin" % i), "wb") as f:
            f.write(data)
        total += size
    subprocess.run(["zip", "-q", "-r", PACK + ".new", "."], cwd=src, check=True, timeout=TIMEOUT)
    os.rename(PACK + ".new", PACK)
    shutil.rmtree(src)
    print("pack: %d files, %.1f MB, %.1f MB zipped" % (FILES, total / 1e6, os.path.getsize(PACK) / 1e6))


# Debian's `wine` runs Wine's 32-bit loader, which starts a 64-bit program as a process GNU time never
# waits for: its peak would be the loader's. The x86-64 build's programs start from wine64 itself, so
# that on both builds the figure is the program's own process.
WINE64 = "/usr/lib/wine/wine64"
WINE = [WINE64] if os.environ.get("QUOR_BENCH_BUILD") == "mingw-x64" and os.path.exists(WINE64) else ["wine"]


def run(args, cwd=None):
    """Wall time (s) and peak resident set (MiB) of one Windows process, via GNU time."""
    out = os.path.join(WORK, "time.txt")
    start = time.monotonic()
    with open(os.path.join(WORK, "stdout.txt"), "wb") as stdout:
        rc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, *WINE, *args], cwd=cwd, stdout=stdout,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=TIMEOUT).returncode
    elapsed = time.monotonic() - start
    with open(out) as f:
        peak_kib = int(f.read().strip().splitlines()[-1])
    return rc, elapsed, peak_kib / 1024.0


def brand_packed(source=INPROCESS, packed=PACKED):
    """A copy of `source` with the pack as its IDR_PRODUCT_CONTENT; the .rsrc file offset."""
    if os.path.exists(packed):
        os.remove(packed)
    rc, _, _ = run([TOOL, "brand", win(source), win(packed), "--content", win(PACK)])
    assert rc == 0, "LauncherPack brand failed"
    sections = subprocess.run([OBJDUMP, "-h", packed], capture_output=True, text=True, check=True).stdout
    for line in sections.splitlines():
        fields = line.split()
        if len(fields) > 5 and fields[1] == ".rsrc":
            return int(fields[5], 16)
    raise AssertionError("no .rsrc section in " + PACKED)


def in_process(exe, pack, folder, paths, touch=False):
    """ExpandBench's figures: expand_ms loop_ms peak_ws_mib peak_private_mib again_ms, and with
    `touch` the time of one read of each local header before the call, touch_ms."""
    rc, _, _ = run([exe, pack, win(folder), paths] + (["touch"] if touch else []))
    assert rc == 0, "ExpandBench failed"
    with open(os.path.join(WORK, "stdout.txt")) as f:
        figures = f.read().split()
    expand_ms, loop, ws, private, _, again = figures[:6]
    result = (float(expand_ms), float(loop), float(ws), float(private), float(again))
    return result + (float(figures[6]),) if touch else result


def spread(values, floors):
    """Median, lowest and highest of the per-run ratios."""
    ratios = sorted(v / f for v, f in zip(values, floors))
    return statistics.median(ratios), ratios[0], ratios[-1]


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def main():
    make_pack()
    pack_mib = os.path.getsize(PACK) / 1048576.0
    a, b = os.path.join(WORK, "out-launcherpack"), os.path.join(WORK, "out-miniunz")
    run([LOOP, win(PACK)])  # warms the prefix and the page cache of the pack
    cold_lp, cold_mz, warm_lp, loop_wall, loop_ms, peak_lp, peak_mz, peak_loop = [], [], [], [], [], [], [], []
    for _ in range(ROUNDS):
        rc, t, m = run([MINIUNZ, "-x", "-o", win(PACK), "-d", win(fresh(b))])
        assert rc == 0, "miniunz failed"
        cold_mz.append(t); peak_mz.append(m)
        rc, t, m = run([TOOL, "expand", win(PACK), win(fresh(a))])
        assert rc == 0, "LauncherPack failed"
        cold_lp.append(t); peak_lp.append(m)
    files = sorted(os.path.join(r, n) for r, _, ns in os.walk(a) for n in ns)
    # A complete expansion leaves its pack's identity marker beside the files, and a warm start asks
    # about it too: the loop does as well.
    markers = [f for f in files if os.path.basename(f).startswith(".quorvex-pack-")]
    assert len(files) - len(markers) == FILES and len(markers) == 1, (len(files), markers)
    with open(os.path.join(WORK, "paths.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(win(p) for p in files) + "\n")
    for _ in range(ROUNDS):
        rc, t, m = run([TOOL, "expand", win(PACK), win(a)])
        assert rc == 0
        warm_lp.append(t)
        rc, t, m = run([LOOP, win(os.path.join(WORK, "paths.txt"))])
        assert rc == 0
        loop_wall.append(t); peak_loop.append(m)
        with open(os.path.join(WORK, "stdout.txt")) as f:
            loop_ms.append(float(f.read().split()[2]))
    rsrc_offset = brand_packed()
    brand_packed(INPROCESS_OFF, PACKED_OFF)
    c = os.path.join(WORK, "out-inprocess")
    # The in-process loop asks about the very files the expansion checks, so that after a warm call
    # both find them known to the system alike.
    with open(os.path.join(WORK, "paths-inprocess.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(win(os.path.join(c, os.path.relpath(p, a))) for p in files) + "\n")
    paths = win(os.path.join(WORK, "paths-inprocess.txt"))
    in_cold, in_ws, in_private = [], [], []
    # Per way of holding the pack: first warm call of the process, the loop after it, the call again.
    held = {"resource": ([], [], []), "mapped": ([], [], []), "no look-ahead": ([], [], [])}
    # The first reads of the local headers alone, then the call after them, and the loop.
    touched = ([], [], [])
    start_packed, start_plain = [], []
    for _ in range(ROUNDS):
        expand_ms, _, ws, private, _ = in_process(PACKED, "-", fresh(c), paths)
        in_cold.append(expand_ms); in_ws.append(ws); in_private.append(private)
        for repeat in range(WARM_REPEATS):
            # Alternate the order so that neither way always runs on the warmer machine.
            ways = (("resource", PACKED, "-"), ("mapped", INPROCESS, win(PACK)), ("no look-ahead", PACKED_OFF, "-"))
            for way, exe, pack in ways if repeat % 2 == 0 else ways[::-1]:
                warm, loop, _, _, again = in_process(exe, pack, c, paths)
                for values, value in zip(held[way], (warm, loop, again)):
                    values.append(value)
            after_touch, loop, _, _, _, touch = in_process(PACKED, "-", c, paths, touch=True)
            for values, value in zip(touched, (touch, after_touch, loop)):
                values.append(value)
            for exe, into in ((PACKED, start_packed), (INPROCESS, start_plain)):
                rc, t, _ = run([exe, "-"])
                assert rc == 0
                into.append(t * 1000)
    med = statistics.median
    print("rounds: %d, medians" % ROUNDS)
    print("processes (wall time, Wine start-up included):")
    print("  cold expansion:  LauncherPack %.2f s   miniunz %.2f s   ratio %.2f (goal <= 0.9)"
          % (med(cold_lp), med(cold_mz), med(cold_lp) / med(cold_mz)))
    build = os.environ.get("QUOR_BENCH_BUILD", os.path.basename(os.path.dirname(os.path.abspath(TOOL))))
    figure("cold-expansion-vs-miniunz", build, med(cold_lp), med(cold_mz), "s", ROUNDS, 0.9)
    print("  warm start:      LauncherPack %.3f s   GetFileAttributesExW loop process %.3f s   ratio %.2f   warm/cold %.1f %%"
          % (med(warm_lp), med(loop_wall), med(warm_lp) / med(loop_wall), 100 * med(warm_lp) / med(cold_lp)))
    in_warm, in_loop, in_again = held["resource"]
    aligned = "page-aligned, so Wine maps it from the file" if rsrc_offset % 4096 == 0 else \
        "not page-aligned, so Wine reads it whole into memory when the process starts"
    print("in process (the expansion call alone), the pack held as a launcher holds it: its own resource, "
          ".rsrc at file offset 0x%x (%s):" % (rsrc_offset, aligned))
    print("  cold %.0f ms   warm %.1f ms   bare loop of %d GetFileAttributesExW %.1f ms   warm/loop %.2f (goal <= 1.5)   "
          "warm/cold %.2f %% (goal <= 3 %%)"
          % (med(in_cold), med(in_warm), FILES, med(in_loop), med(in_warm) / med(in_loop), 100 * med(in_warm) / med(in_cold)))
    figure("warm-start-vs-attribute-loop", build, med(in_warm), med(in_loop), "ms", len(in_warm), 1.5)
    figure("warm-start-vs-cold-expansion", build, med(in_warm), med(in_cold), "ms", len(in_warm), 0.03)
    # The warm call above is the first of its process: it touches the pack's records and each file for
    # the first time, while the loop after it finds Wine's and the system's caches warm. Two more pairs:
    # the loop first in a fresh process (AttributeLoop.exe), and the expansion again in its process.
    print("  first-touch effects: bare loop in a fresh process %.1f ms   warm/fresh loop %.2f   "
          "warm again in the same process %.1f ms   again/loop %.2f"
          % (med(loop_ms), med(in_warm) / med(loop_ms), med(in_again), med(in_again) / med(in_loop)))
    print("  per run (%d runs): warm/loop median %.2f, range %.2f to %.2f   again/loop median %.2f, range %.2f to %.2f"
          % ((len(in_warm),) + spread(in_warm, in_loop) + spread(in_again, in_loop)))
    touch, after_touch, touch_loop = touched
    # No code can read a record without this: one page fault per local header on its first read.
    print("  local headers read once first (one byte each, in a fresh process): %.1f ms   the call after it %.1f ms   "
          "loop %.1f ms   (touch + call)/loop %.2f   call/loop %.2f   (loop + touch) is the floor of a first call"
          % (med(touch), med(after_touch), med(touch_loop), (med(touch) + med(after_touch)) / med(touch_loop),
             med(after_touch) / med(touch_loop)))
    m_warm, m_loop, m_again = held["mapped"]
    print("  the pack as a mapped file instead (ExpandBench.exe PACK), alternating with the above: warm %.1f ms   "
          "loop %.1f ms   warm/loop %.2f   again %.1f ms   again/loop %.2f"
          % (med(m_warm), med(m_loop), med(m_warm) / med(m_loop), med(m_again), med(m_again) / med(m_loop)))
    o_warm, o_loop, o_again = held["no look-ahead"]
    print("  look-ahead, alternating with the above (pack in the resources): warm with helpers %.1f ms   without %.1f ms   "
          "with/without %.2f   warm/loop with %.2f   without %.2f   again with %.1f ms   without %.1f ms   with/without %.2f"
          % (med(in_warm), med(o_warm), med(in_warm) / med(o_warm), med(in_warm) / med(in_loop), med(o_warm) / med(o_loop),
             med(in_again), med(o_again), med(in_again) / med(o_again)))
    print("  start of the process alone (wall time): with the pack in its resources %.0f ms   without %.0f ms"
          % (med(start_packed), med(start_plain)))
    print("memory (pack %.1f MiB, in the resources of the cold in-process run):" % pack_mib)
    print("  in process: peak private bytes %.1f MiB (a mapped pack is not in them; goal <= 40 beyond the pack)   "
          "peak working set %.1f MiB (%.1f MiB beyond the pack)"
          % (max(in_private), max(in_ws), max(in_ws) - pack_mib))
    # The pages of a mapped file count in the resident set once read: LauncherPack maps the pack and
    # reads all of it, miniunz reads it through a small buffer.
    print("  peak resident set of each program's process (GNU time; pages of the pack LauncherPack maps count once read, "
          "file pages the system shares with its cache, not memory the tool holds): LauncherPack %.1f MiB "
          "(%.1f MiB beyond the pack)   miniunz %.1f MiB   loop %.1f MiB"
          % (max(peak_lp), max(peak_lp) - pack_mib, max(peak_mz), max(peak_loop)))

if __name__ == "__main__":
    main()
