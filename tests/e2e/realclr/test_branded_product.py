#!/usr/bin/env python3
"""A product's own launcher on the real CLR, as a user gets it: LauncherPack builds the product's
folder into a content pack and brands the shipped launcher with it, the managed target and
ExpandProductContent; the launches are interactive, with the splash on a private Xvfb read back
from the X side, the content cache read back from the file system and the learned durations from
the registry.

Usage: test_branded_product.py TOOL LAUNCHER PRODUCT_DIR WORK_DIR
(WINEPREFIX etc. come from wine-mono-env.sh)
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

import pefile

ARGS = sys.argv[1:5] if len(sys.argv) >= 5 else [""] * 4
TOOL, LAUNCHER, PRODUCT_DIR, WORK = ARGS
sys.argv[1:] = sys.argv[5:]

COMPANY, PRODUCT, VERSION = "Quorvex Integration", "Branded Product", "2.5.1.0"
TARGET_ARGS = ("-Launcher::Mode:InvokeMethod -Launcher::AssemblyName:TestProduct -Launcher::ClassName:Product.Entry "
               "-Launcher::MethodName:FinishesSplashAndReadsContent -Launcher::ExpandProductContent")
CONTENT_LENGTH = 23  # the data file's length, read by the product beside itself
RT_RCDATA, IDR_IDENTITY = 10, 8770
PREDICTOR_KEY = r"HKCU\SOFTWARE\Quorvex\QuorLauncher"
SCREEN_W, SCREEN_H = 1280, 1024
SPLASH_SIZE = (589, 274)
BAR_ROWS = 3
# The bar's orange as the screen shows it: the window is drawn at 229/255 over the black root.
BAR_ORANGE = tuple(round(c * 229 / 255) for c in (0xF8, 0x72, 0x06))
RUN_TIMEOUT = 120
ENV = {}


def run(args, timeout=RUN_TIMEOUT):
    """A program of the prefix: its exit code and its output, which is the system's tools' UTF-8."""
    rc, data = winerun.run(args, WORK, timeout, env=ENV)
    return rc, data.decode("utf-8", "replace")


def wine(*args):
    return run(["wine", *args])


def stored_durations(name):
    """The durations stored for a launcher path, oldest first; None without a value."""
    rc, out = wine("reg", "query", PREDICTOR_KEY, "/v", name)
    for line in out.splitlines():
        parts = line.split()
        if "REG_BINARY" in parts:
            data = bytes.fromhex(parts[-1]) if parts[-1] != "REG_BINARY" else b""
            assert len(data) % 4 == 0, "a stored value of %d bytes" % len(data)
            return list(struct.unpack("<%dI" % (len(data) // 4), data))
    return None


def setUpModule():
    os.makedirs(WORK, exist_ok=True)
    ENV.update(os.environ)
    # The prefix's programs start anew on this screen, which nobody else draws on.
    xvfb, ENV["DISPLAY"] = winerun.start_xvfb(WORK, SCREEN_W, SCREEN_H)
    globals()["XVFB_PROCESS"] = xvfb
    subprocess.run(["wineserver", "-k"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # The v4 keys a runtime installer writes (the framework check asks before the core starts).
    key = r"HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full"
    for view in ("64", "32"):
        wine("reg", "add", key, "/v", "Install", "/t", "REG_DWORD", "/d", "1", "/f", "/reg:" + view)
        wine("reg", "add", key, "/v", "Release", "/t", "REG_DWORD", "/d", "528040", "/f", "/reg:" + view)
        wine("reg", "add", key, "/v", "Version", "/t", "REG_SZ", "/d", "4.8.03761", "/f", "/reg:" + view)


def tearDownModule():
    subprocess.run(["wineserver", "-k"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # The prefix is left running as the suites after this one expect it: its server and services
    # started on the usual screen and holding none of the test runner's output.
    subprocess.run(["wineserver", "-p"], env=os.environ, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "cmd", "/c", "exit", "0"], env=os.environ, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
    XVFB_PROCESS.terminate()
    XVFB_PROCESS.wait(10)


def bar_rows():
    """The splash bar's rows (centred on the screen, at 96 DPI) from the X side, as RGB rows."""
    w, h = SPLASH_SIZE
    x, y = (SCREEN_W - w) // 2, (SCREEN_H - h) // 2 + h - BAR_ROWS
    data = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, BAR_ROWS, x, y), "-depth", "8", "rgb:-"],
                          env=ENV, check=True, timeout=60, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    assert len(data) == w * BAR_ROWS * 3, "a bar of %d bytes" % len(data)
    return [[tuple(data[(r * w + i) * 3:(r * w + i) * 3 + 3]) for i in range(w)] for r in range(BAR_ROWS)]


def orange(rgb):
    return all(abs(a - b) <= 3 for a, b in zip(rgb, BAR_ORANGE))


def bottom_row(rows):
    """The bottom row as (solid, end, share): the solid bar's length, the end of the last orange
    pixel after it, and the orange share of the stretch between them."""
    bottom = rows[-1]
    solid = 0
    while solid < len(bottom) and orange(bottom[solid]):
        solid += 1
    last = max((x for x in range(solid, len(bottom)) if orange(bottom[x])), default=solid - 1)
    share = sum(orange(p) for p in bottom[solid:last + 1]) / (last + 1 - solid) if last >= solid else 0
    return solid, last + 1, round(share, 2)


def hatched(view):
    """The expansion's hatched stretch after the solid bar: orange and not orange mixed up to an
    orange pixel well past it."""
    solid, end, share = view
    return end >= solid + 10 and 0.2 < share < 0.8


MARKER_PREFIX = ".quorvex-pack-"


def snapshot(folder):
    """Every file below a folder with its size, last-write time and content digest, and the folder's
    time; the marker of the pack that filled the folder is left out (see markers)."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            if top == folder and name.startswith(MARKER_PREFIX):
                continue
            path = os.path.join(top, name)
            st = os.stat(path)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns, hashlib.sha256(f.read()).hexdigest())
    return os.stat(folder).st_mtime_ns, files


class BrandedProduct(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = os.path.join(WORK, "branded")
        shutil.rmtree(work, ignore_errors=True)
        source = os.path.join(work, "product")
        os.makedirs(os.path.join(source, "data"))
        os.makedirs(os.path.join(source, "media"))
        for name in ("TestProduct.dll", "ProductDependency.dll"):
            shutil.copy(os.path.join(PRODUCT_DIR, name), source)
        with open(os.path.join(source, "data", "note.txt"), "wb") as f:
            f.write(b"content from the pack\r\n")
        # Enough incompressible content for the expansion to last while the splash is watched (about 3 s).
        rng = random.Random(9)
        for i in range(2000):
            with open(os.path.join(source, "media", "clip%04d.bin" % i), "wb") as f:
                f.write(rng.randbytes(16 * 1024))
        cls.expected = {}
        for top, _, names in os.walk(source):
            for name in names:
                with open(os.path.join(top, name), "rb") as f:
                    cls.expected[os.path.relpath(os.path.join(top, name), source)] = f.read()
        pack = os.path.join(work, "content.zip")
        rc, out = run(["wine", TOOL, "build", win(source), win(pack)])
        assert rc == 0, "LauncherPack build: %s" % out
        cls.launcher = os.path.join(work, "BrandedProduct.exe")
        rc, out = run(["wine", TOOL, "brand", win(LAUNCHER), win(cls.launcher), "--product", PRODUCT, "--company", COMPANY,
                       "--version", VERSION, "--args", TARGET_ARGS, "--content", win(pack)])
        assert rc == 0, "LauncherPack brand: %s" % out
        cls.name = win(cls.launcher)

        # The managed core's folder: TEMP, company, product, v + two version parts, the cache
        # name and the first 8 bytes of the launcher's identity in upper-case hexadecimal.
        pe = pefile.PE(cls.launcher)
        identity = None
        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if kind.id == RT_RCDATA:
                for entry in kind.directory.entries:
                    if entry.id == IDR_IDENTITY:
                        data = entry.directory.entries[0].data.struct
                        identity = pe.get_data(data.OffsetToData, data.Size)
        assert identity and len(identity) >= 8, "no identity in the branded launcher"
        rc, temp = wine("cmd", "/c", "echo", "%TEMP%")
        rc, unix_temp = run(["winepath", "-u", temp.strip()])
        cls.company_folder = os.path.join(unix_temp.strip(), COMPANY)
        cls.cache = os.path.join(cls.company_folder, PRODUCT, "v2.5", "ProductContentCache", identity[:8].hex().upper())

    def setUp(self):
        shutil.rmtree(self.company_folder, ignore_errors=True)
        wine("reg", "delete", PREDICTOR_KEY, "/v", self.name, "/f")
        self.assertIsNone(stored_durations(self.name))

    def launch(self, watch_bar=False):
        """An interactive launch; with watch_bar, the bar is read from the X side until the launch
        ends: the exit code and the first hatched stretch seen (or None)."""
        with open(os.path.join(WORK, "launch-out.txt"), "wb") as out:
            process = subprocess.Popen(["wine", self.launcher], env=ENV, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.DEVNULL)
            # The distinct views in order, with the first time each was seen.
            self.views = []
            start = time.monotonic()
            deadline = start + RUN_TIMEOUT
            while watch_bar and process.poll() is None and time.monotonic() < deadline:
                view = bottom_row(bar_rows())
                if not self.views or self.views[-1][1] != view:
                    self.views.append((round(time.monotonic() - start, 2), view))
            seen = next((v for _, v in self.views if hatched(v)), None)
            try:
                return process.wait(max(1, deadline - time.monotonic())), seen
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(30)
                raise AssertionError("the launch did not end within %d s" % RUN_TIMEOUT)

    def test_first_launch_expands_into_the_cache_and_runs_from_there_the_second_writes_nothing(self):
        code, _ = self.launch()
        self.assertEqual(code, CONTENT_LENGTH, "exit code 0x%08X: not the product's result from the cache" % code)
        self.assertTrue(os.path.isdir(self.cache), "no content cache at %s: %s" % (self.cache, os.listdir(self.company_folder)
                                                                                  if os.path.isdir(self.company_folder) else "nothing"))
        first_stamp, first = snapshot(self.cache)
        self.assertEqual(sorted(first), sorted(self.expected))
        for name, data in self.expected.items():
            self.assertEqual(first[name][2], hashlib.sha256(data).hexdigest(), "%s differs from the pack" % name)
        # Every file carries the folder's time: the next launch need not open one.
        self.assertEqual({t for _, t, _ in first.values()}, {first_stamp})

        code, _ = self.launch()
        self.assertEqual(code, CONTENT_LENGTH)
        second_stamp, second = snapshot(self.cache)
        self.assertEqual(second_stamp, first_stamp, "the folder's time changed")
        changed = sorted(n for n in set(first) | set(second) if first.get(n) != second.get(n))
        self.assertEqual(changed, [], "the second launch wrote")

    def test_durations_are_learned_once_the_managed_cache_exists(self):
        # Before the cache folder exists the fixed prediction serves, and nothing is stored.
        code, _ = self.launch()
        self.assertEqual(code, CONTENT_LENGTH)
        self.assertTrue(os.path.isdir(self.cache))
        self.assertIsNone(stored_durations(self.name), "stored before the cache existed")
        # From then on the registry's predictor: one duration per finished splash, oldest first.
        self.assertEqual(self.launch()[0], CONTENT_LENGTH)
        once = stored_durations(self.name)
        self.assertEqual(len(once or []), 1, "stored under %s: %r" % (self.name, once))
        self.assertTrue(0 < once[0] < RUN_TIMEOUT * 1000, "a duration of %d ms" % once[0])
        self.assertEqual(self.launch()[0], CONTENT_LENGTH)
        twice = stored_durations(self.name)
        self.assertEqual(len(twice or []), 2, "stored: %r" % twice)
        self.assertEqual(twice[0], once[0])

    def test_expansion_progress_shows_on_the_splash(self):
        code, seen = self.launch(watch_bar=True)
        self.assertEqual(code, CONTENT_LENGTH)
        self.assertIsNotNone(seen, "no hatched stretch during the first launch; (s, (solid, end, share)): %s" % self.views)
        solid, end, _ = seen
        self.assertLessEqual(end, SPLASH_SIZE[0])
        # The stretch grows as the files are written.
        ends = [v[1] for _, v in self.views if hatched(v)]
        self.assertGreater(max(ends), min(ends) + 50, "the hatched stretch did not grow: %s" % self.views)
        # Once the cache is up to date nothing is expanded: no stretch on a later launch.
        code, again = self.launch(watch_bar=True)
        self.assertEqual(code, CONTENT_LENGTH)
        self.assertIsNone(again, "a hatched stretch with nothing to expand: %s" % self.views)

def markers(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(MARKER_PREFIX))


class RebuiltProduct(unittest.TestCase):
    """The same product and version branded again with a rebuilt pack: a file changed at its size and a
    file dropped. On both roads the next start runs the new content, and the start after it writes
    nothing."""

    ROADS = (("managed core", []), ("native fallback", ["-Launcher::NetfxRequiredVersion:4.0"]))
    PRODUCT = "Rebuilt Product"

    def brand(self, build, gone):
        source = os.path.join(self.work, "product")
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(os.path.join(source, "data"))
        shutil.copy(os.path.join(PRODUCT_DIR, "TestProduct.dll"), source)
        with open(os.path.join(source, "data", "build.txt"), "wb") as f:
            f.write(build * 512)
        if gone:
            with open(os.path.join(source, "data", "gone.txt"), "wb") as f:
                f.write(b"left the pack in the rebuild")
        pack = os.path.join(self.work, "content.zip")
        rc, out = run(["wine", TOOL, "build", win(source), win(pack)])
        self.assertEqual(rc, 0, "LauncherPack build: %s" % out)
        if os.path.exists(self.launcher):
            os.remove(self.launcher)
        args = TARGET_ARGS.replace("FinishesSplashAndReadsContent", "ReadsBuild")
        rc, out = run(["wine", TOOL, "brand", win(LAUNCHER), win(self.launcher), "--product", self.PRODUCT, "--company", COMPANY,
                       "--version", VERSION, "--args", args, "--content", win(pack)])
        self.assertEqual(rc, 0, "LauncherPack brand: %s" % out)

    def start(self, road):
        rc, out = run(["wine", self.launcher, "-Launcher::NonInteractive", *road])
        return rc, out

    def test_a_rebuild_under_the_same_version_runs_on_both_roads(self):
        self.work = os.path.join(WORK, "rebuilt")
        self.launcher = os.path.join(self.work, "RebuiltProduct.exe")
        rc, temp = wine("cmd", "/c", "echo", "%TEMP%")
        rc, unix_temp = run(["winepath", "-u", temp.strip()])
        product_folder = os.path.join(unix_temp.strip(), COMPANY, self.PRODUCT)
        caches = {"managed core": os.path.join(product_folder, "v2.5", "ProductContentCache"),
                  "native fallback": os.path.join(product_folder, "v" + VERSION, "ProductContentCache")}
        identities = {}
        for name, road in self.ROADS:
            with self.subTest(name):
                shutil.rmtree(self.work, ignore_errors=True)
                os.makedirs(self.work)
                shutil.rmtree(product_folder, ignore_errors=True)
                self.brand(b"A", gone=True)
                self.assertEqual(self.start(road), (ord("A") + 100, ""), "the first build")
                self.brand(b"B", gone=False)
                self.assertEqual(self.start(road), (ord("B"), ""), "the rebuild: its changed file, without the file it dropped")
                # The managed core's folder lies one level down, named after the build's identity.
                cache = caches[name]
                if name == "managed core":
                    (identity,) = os.listdir(cache)
                    cache = os.path.join(cache, identity)
                self.assertEqual(len(markers(cache)), 1, os.listdir(cache))
                identities[name] = markers(cache)
                before = snapshot(cache), markers(cache)
                time.sleep(0.05)
                self.assertEqual(self.start(road), (ord("B"), ""))
                self.assertEqual((snapshot(cache), markers(cache)), before, "an unchanged pack writes nothing")
        # The same pack (build writes the same bytes for the same folder) has one identity on both roads.
        self.assertEqual(len(set(map(tuple, identities.values()))), 1, identities)


class LargePack(unittest.TestCase):
    """A warm start of the managed core reads its pack where the launcher's image maps it: a launcher
    with 96 MiB more in its pack needs no more memory than one without, side by side."""

    EXTRA = 96 * 1024 * 1024

    def warm_peak(self, name, extra):
        work = os.path.join(WORK, "large", name)
        shutil.rmtree(work, ignore_errors=True)
        source = os.path.join(work, "product")
        os.makedirs(os.path.join(source, "data"))
        shutil.copy(os.path.join(PRODUCT_DIR, "TestProduct.dll"), source)
        with open(os.path.join(source, "data", "build.txt"), "wb") as f:
            f.write(b"L")
        if extra:
            with open(os.path.join(source, "data", "media.bin"), "wb") as f:
                f.write(random.Random(5).randbytes(extra))
        pack = os.path.join(work, "content.zip")
        rc, out = run(["wine", TOOL, "build", win(source), win(pack)])
        self.assertEqual(rc, 0, "LauncherPack build: %s" % out)
        launcher = os.path.join(work, name + ".exe")
        args = TARGET_ARGS.replace("FinishesSplashAndReadsContent", "ReportsPeakMemory")
        rc, out = run(["wine", TOOL, "brand", win(LAUNCHER), win(launcher), "--product", "Large Pack " + name, "--company", COMPANY,
                       "--version", VERSION, "--args", args, "--content", win(pack)])
        self.assertEqual(rc, 0, "LauncherPack brand: %s" % out)
        # The product gives its process's peak working set in steps of 4 MiB: the first start expanded the
        # pack, the second found everything in place.
        peaks = [run(["wine", launcher, "-Launcher::NonInteractive"])[0] for _ in range(2)]
        self.assertTrue(all(0 < p < 255 for p in peaks), "the product ran from its cache: %s" % peaks)
        return peaks[1] * 4 * 1024 * 1024

    def test_a_warm_start_does_not_copy_the_pack(self):
        small = self.warm_peak("small", 0)
        large = self.warm_peak("large", self.EXTRA)
        self.assertLess(large - small, self.EXTRA // 4,
                        "peak memory of a warm start: %.1f MiB with the larger pack, %.1f MiB without" % (large / 1048576, small / 1048576))


if __name__ == "__main__":
    if not TOOL:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
