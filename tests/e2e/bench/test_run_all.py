#!/usr/bin/env python3
"""bench/run-all.sh --quick on a tiny stand-in benchmark: the records of results.json, the table
of results.md and the chart results.png (a PNG of the size the figures ask for); a benchmark that
prints no figure, or a figure line of another form, or fails, fails the run.

Usage: test_run_all.py SOURCE_FOLDER WORK_FOLDER
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

SOURCE, WORK = (sys.argv[1:3] + [None, None])[:2]

# Its own lines, as a benchmark has them, then one figure line per figure; the rounds tell
# whether --quick reached it.
TINY = r"""#!/usr/bin/env bash
rounds=9
[ "${QUOR_BENCH_QUICK:-0}" = 1 ] && rounds=2
. "$QUOR_TEST_SOURCE/bench/figure.sh"
echo "tiny, mingw-x64: launcher 105 ms, peer 100 ms, ratio 1.05 (goal <= 1.10, met)"
quor_figure start mingw-x64 105 100 ms "$rounds" 1.10
quor_figure start mingw-x86 130 100 ms "$rounds" 1.10
python3 -c "import sys; sys.path.insert(0, '$QUOR_TEST_SOURCE/bench'); import figure; figure.figure('first-window', 'mingw-x64', 59, 100, 'ms', $rounds)"
"""
SILENT = "#!/usr/bin/env bash\necho 'silent: launcher 105 ms, peer 100 ms, ratio 1.05 (goal <= 1.10, met)'\n"
REWORDED = "#!/usr/bin/env bash\necho 'figure: start ratio 1.05 goal <= 1.10 met'\n"
FAILING = TINY + "exit 3\n"


def png_size(path):
    with open(path, "rb") as image:
        head = image.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG: %r" % head[:16]
    return struct.unpack(">II", head[16:24])


class RunAll(unittest.TestCase):
    def run_all(self, case, benchmarks):
        root = os.path.join(WORK, case)
        shutil.rmtree(root, ignore_errors=True)
        for name, script in benchmarks.items():
            os.makedirs(os.path.join(root, "bench", name))
            with open(os.path.join(root, "bench", name, "run.sh"), "w") as run:
                run.write(script)
        out = os.path.join(root, "out")
        env = dict(os.environ, QUOR_BENCH_ROOT=os.path.join(root, "bench"), QUOR_BENCH_OUT=out,
                   QUOR_BENCH_NO_BUILD="1", QUOR_TEST_SOURCE=SOURCE)
        done = subprocess.run(["bash", os.path.join(SOURCE, "bench", "run-all.sh"), "--quick"], cwd=SOURCE, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=240)
        return done.returncode, done.stdout.decode("utf-8", "replace"), out

    def test_figures_become_the_json_the_table_and_the_chart(self):
        rc, output, out = self.run_all("tiny", {"tiny": TINY})
        self.assertEqual(rc, 0, output)
        self.assertIn("tiny, mingw-x64: launcher 105 ms", output, "the benchmark's own lines are shown")
        with open(os.path.join(out, "results.json")) as result:
            results = json.load(result)
        self.assertTrue(results["quick"])
        self.assertEqual(results["cores"], os.cpu_count())
        self.assertEqual(results["problems"], [])
        figures = {(f["figure"], f["build"]): f for f in results["figures"]}
        self.assertEqual(set(figures), {("start", "mingw-x64"), ("start", "mingw-x86"), ("first-window", "mingw-x64")})
        start = figures["start", "mingw-x64"]
        self.assertEqual((start["benchmark"], start["measured_median"], start["peer_median"], start["unit"]),
                         ("tiny", 105.0, 100.0, "ms"))
        self.assertEqual((start["ratio"], start["goal"], start["met"], start["rounds"]), (1.05, 1.1, True, 2))
        self.assertEqual((figures["start", "mingw-x86"]["ratio"], figures["start", "mingw-x86"]["met"]), (1.3, False))
        self.assertEqual((figures["first-window", "mingw-x64"]["goal"], figures["first-window", "mingw-x64"]["met"]),
                         (None, None))
        self.assertRegex(start["load"], r"^[0-9.]+ [0-9.]+ [0-9.]+$")
        self.assertRegex(start["load_at_benchmark_start"], r"^[0-9.]+ [0-9.]+ [0-9.]+$")
        with open(os.path.join(out, "results.md")) as table:
            lines = table.read().splitlines()
        self.assertIn("| figure | x86-64 | i386 | goal | met |", lines)
        self.assertIn("| tiny: start | 1.05 | 1.30 | at most 1.1 | missed on i386 |", lines)
        self.assertIn("| tiny: first-window | 0.59 |  |  | (no goal) |", lines)
        # 1200 pixels wide, 160 of head and foot and 26 a bar: three bars.
        self.assertEqual(png_size(os.path.join(out, "results.png")), (1200, 160 + 26 * 3))

    def test_a_benchmark_without_figures_fails_the_run(self):
        rc, output, out = self.run_all("silent", {"silent": SILENT, "tiny": TINY})
        self.assertNotEqual(rc, 0, output)
        self.assertIn("run-all: silent printed no figure", output)
        with open(os.path.join(out, "results.json")) as result:
            self.assertEqual(len(json.load(result)["figures"]), 3, "the other benchmark's figures are kept")

    def test_a_figure_line_of_another_form_fails_the_run(self):
        rc, output, _ = self.run_all("reworded", {"reworded": REWORDED, "tiny": TINY})
        self.assertNotEqual(rc, 0, output)
        self.assertIn("run-all: reworded printed a figure line of another form: figure: start ratio 1.05 goal <= 1.10 met",
                      output)

    def test_a_failing_benchmark_fails_the_run(self):
        rc, output, _ = self.run_all("failing", {"failing": FAILING})
        self.assertNotEqual(rc, 0, output)
        self.assertIn("run-all: failing ended with exit code 3", output)


if __name__ == "__main__":
    if not WORK:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v"])
