#!/usr/bin/env python3
"""winerun.py, winerun.sh and wine-test.sh against the real Wine: the refusal they know is the one
start.exe prints, a refused start is made again, a program's own output is never taken for a
refusal, the Windows path of a Unix path is the one Wine gives, and output is read as our programs
write it.

Usage: test_winerun.py WORK_DIR WINE_TEST_SH BUILD_DIR  (WINEPREFIX etc. come from wine-env.sh)
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import unittest

from winerun import ATTEMPTS, REFUSED, output_lines, run_into, win

WORK, WINE_TEST, BUILD = (os.path.abspath(a) for a in sys.argv[1:4])
sys.argv[1:] = sys.argv[4:]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class RunIntoTests(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        self.out = os.path.join(WORK, "out.txt")

    def fake_program(self):
        fake = os.path.join(WORK, "fake.exe")
        with open(fake, "wb") as f:
            f.write(b"no program at all\n")
        return fake

    def wine_test(self, *args):
        done = subprocess.run(["bash", WINE_TEST, BUILD, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=120)
        return done.returncode, done.stdout, [l for l in done.stderr.decode().splitlines() if l.startswith("wine-start:")]

    def run_into(self, args):
        retries = io.StringIO()
        with open(self.out, "w+b") as out, contextlib.redirect_stderr(retries):
            rc = run_into(args, out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120)
            output = out.read()
        return rc, output, retries.getvalue().splitlines()

    def test_a_file_that_is_no_program_is_refused_every_time_and_the_refusal_returned(self):
        for start in (lambda fake: self.run_into(["wine", fake]), lambda fake: self.wine_test(fake)):
            rc, out, retries = start(self.fake_program())
            self.assertEqual(rc, 1)
            self.assertTrue(out.startswith(REFUSED), out[:200])
            self.assertEqual(len(retries), ATTEMPTS - 1, retries)

    def test_a_program_that_ran_is_not_started_again(self):
        for start in (lambda *args: self.run_into(["wine", *args]), self.wine_test):
            rc, out, retries = start("cmd", "/c", "echo", "ran")
            self.assertEqual((rc, out.strip()), (0, b"ran"))
            self.assertEqual(retries, [])
            rc, out, retries = start("cmd", "/c", "exit", "7")
            self.assertEqual((rc, out, retries), (7, b"", []))

    def test_a_refused_start_is_made_again_and_only_the_last_output_kept(self):
        # Wine's refusal under load cannot be called up at will; a script stands in for it and
        # refuses the first start only.
        count = os.path.join(WORK, "count")
        script = ("n=$(cat '%s' 2>/dev/null || echo 0); echo $((n + 1)) > '%s'; "
                  "if [ $n = 0 ]; then printf '%%s\\r\\nShellExecuteEx failed: Internal error.\\r\\n' '%s'; exit 1; fi; "
                  "echo second" % (count, count, REFUSED.decode()))
        rc, out, retries = self.run_into(["sh", "-c", script])
        self.assertEqual((rc, out), (0, b"second\n"))
        self.assertEqual(len(retries), 1, retries)
        self.assertEqual(read(count).strip(), b"2")


class PathAndOutputTests(unittest.TestCase):
    def test_the_windows_path_is_the_one_wine_gives(self):
        os.makedirs(WORK, exist_ok=True)
        path = os.path.join(WORK, "a folder", "Grüße.txt")
        shell = os.path.join(os.path.dirname(os.path.abspath(__file__)), "winerun.sh")
        wine = subprocess.run(["winepath", "-w", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, timeout=120).stdout.decode().strip()
        sourced = subprocess.run(["bash", "-c", '. "$0"; quor_win "$1"', shell, path], stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, timeout=120).stdout.decode().strip()
        self.assertEqual((win(path), sourced), (wine, wine))

    def test_wine_env_takes_a_relative_build_folder(self):
        # A fresh shell in the build folder's parent, as a user types it: no prefix of the caller's.
        env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "QUOR_"))}
        script = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(WINE_TEST))), "build-tools", "wine-env.sh")
        parent, name = os.path.split(BUILD)
        done = subprocess.run(["bash", "-c", '. "$0" "$1" && printf "%s\\n" "$WINEPREFIX" && wine cmd /c echo ran', script, name],
                              cwd=parent, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().split(), [os.path.join(BUILD, "wineprefix"), "ran"], done.stderr)
        refused = subprocess.run(["bash", "-c", '. "$0"', script], cwd=parent, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual((refused.returncode, refused.stderr.decode().strip()), (2, "usage: . build-tools/wine-env.sh BUILD_DIR"))

    def test_output_is_read_as_our_programs_write_it(self):
        utf16 = lambda text: b"\xff\xfe" + text.encode("utf-16-le")
        cases = [
            (utf16("Product: Acme\r\nsecond \u201cline\u201d\r\n"), False, ["Product: Acme", "second \u201cline\u201d"]),
            (utf16(""), True, []),
            (b"", True, []),
            (b"reg output\r\nHKEY_CURRENT_USER\n", False, ["reg output", "HKEY_CURRENT_USER"]),
            (utf16("no line end"), False, AssertionError),
            (b"plain bytes\r\n", True, AssertionError),
            (b"Unhandled exception: page fault\n", False, AssertionError),
            (utf16("Unhandled exception\r\n"), False, AssertionError),
        ]
        for data, bom_required, expected in cases:
            with self.subTest(data=data[:30], bom_required=bom_required):
                if expected is AssertionError:
                    self.assertRaises(AssertionError, output_lines, data, bom_required)
                else:
                    self.assertEqual(output_lines(data, bom_required), expected)

    def test_the_tools_utf8_is_read_strictly(self):
        cases = [
            ("Error: Could not read \u201cp.zip\u201d.\r\n0\tGr\u00fc\u00dfe.txt\r\n".encode("utf-8"),
             ["Error: Could not read \u201cp.zip\u201d.", "0\tGr\u00fc\u00dfe.txt"]),
            (b"", []),
            (b"\r\n", [""]),
            (b"\xff\xfe" + "Index\r\n".encode("utf-16-le"), AssertionError),
            (b"\xef\xbb\xbfIndex\r\n", AssertionError),
            (b"Index\0\r\n", AssertionError),
            (b"Gr\xfc\xdfe\r\n", AssertionError),
            (b"no line end", AssertionError),
            (b"Unhandled exception: page fault\n", AssertionError),
        ]
        for data, expected in cases:
            with self.subTest(data=data[:30]):
                if expected is AssertionError:
                    self.assertRaises(AssertionError, output_lines, data, utf8_required=True)
                else:
                    self.assertEqual(output_lines(data, utf8_required=True), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
