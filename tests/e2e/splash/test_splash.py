#!/usr/bin/env python3
"""The splash screen of the real launchers under Wine, seen as a user sees it: screenshots of a
private Xvfb taken on the X side (ImageMagick's import), the window from the Windows side
(QuorSplashProbe), the launch's exit code and the registry the learning bar writes.

Usage: test_splash.py BUILD_DIR WORK_DIR SOURCE_DIR [TESTS...]
The suite makes its own Wine prefix under WORK_DIR (it changes the prefix's DPI) and starts its
own Xvfb (nobody else may draw on the screen it reads). Every wait polls with a generous bound.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
WORK = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "/tmp/splash-e2e"
SOURCE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
# Further arguments select tests, as unittest takes them (HandOver, HighDpi.test_...).
sys.argv[1:] = sys.argv[4:]

SCREEN_W, SCREEN_H = 1280, 1024
SPLASH_CLASS = "QuorvexLauncherSplash"
TITLE = "Starting Quorvex StavrikTestRunner"
WM_FINISH_SPLASH = 1025
WM_SET_EXPAND_PROGRESS_POS = 1026
WM_SPLASH_CLOSED = 1026
ORANGE = (0xF8, 0x72, 0x06)
# The whole window is shown at 229/255 over the black root window; the images are opaque.
OPACITY = 229 / 255
PREDICTOR_KEY = r"HKCU\SOFTWARE\Quorvex\QuorLauncher"
NORMAL = {"size": (589, 274), "bar": 3, "image": "Splash.png", "main": 560}
HIGH = {"size": (1179, 549), "bar": 4, "image": "SplashHighDpi.png", "main": 1121}

ENV = {}


def exe(name):
    return os.path.join(BUILD, name)


def launcher_name():
    return "StavrikTestRunner64.exe" if os.path.exists(exe("StavrikTestRunner64.exe")) else "StavrikTestRunner32.exe"


def run(args, timeout=120, **kwargs):
    """A program of the prefix: its exit code and its output, read as UTF-8."""
    rc, data = winerun.run(args, WORK, timeout, env=ENV, **kwargs)
    return rc, data.decode("utf-8", "replace")


def wine(*args, timeout=120):
    return run(["wine", *args], timeout=timeout)


def set_dpi(dpi):
    wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


def probe_dpi():
    rc, out = wine(exe("QuorSplashProbe.exe"), "dpi")
    return out.strip()


def post(message, wparam, lparam=0):
    rc, out = wine(exe("QuorSplashProbe.exe"), "post", SPLASH_CLASS, str(message), str(wparam), str(lparam))
    assert rc == 0, "could not post %d(%d) to the splash: %s" % (message, wparam, out)


def setUpModule():
    os.makedirs(WORK, exist_ok=True)
    ENV.update(os.environ)
    # The suite's own screen.
    xvfb, ENV["DISPLAY"] = winerun.start_xvfb(WORK, SCREEN_W, SCREEN_H)
    globals()["XVFB_PROCESS"] = xvfb
    # The suite's own prefix; windows unmanaged, as no window manager runs (managed ones take 2 s to close).
    ENV["WINEPREFIX"] = os.path.join(WORK, "prefix")
    ENV["WINEDEBUG"] = "-all"
    ENV["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
    for name in ("QUOR_NATIVE_TARGET_WAIT_MS", "QUOR_NATIVE_TARGET_SHOW_AFTER_MS", "QUOR_NATIVE_TARGET_RECORD"):
        ENV.pop(name, None)
    if not os.path.exists(os.path.join(ENV["WINEPREFIX"], "system.reg")):
        run(["wineboot", "-i"], timeout=300)
    subprocess.run(["wineserver", "-p"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
    set_dpi(96)


def tearDownModule():
    subprocess.run(["wineserver", "-k"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    XVFB_PROCESS.terminate()
    XVFB_PROCESS.wait(10)


class Screenshot:
    """The whole screen from the X side, as RGB bytes."""

    def __init__(self):
        path = os.path.join(WORK, "shot.rgb")
        subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + path], env=ENV, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, "rb") as f:
            self.pixels = f.read()
        assert len(self.pixels) == SCREEN_W * SCREEN_H * 3, "screenshot of %d bytes" % len(self.pixels)

    def at(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save(self, name):
        subprocess.run(["convert", "-size", "%dx%d" % (SCREEN_W, SCREEN_H), "-depth", "8", "rgb:-",
                        os.path.join(WORK, name + ".png")], input=self.pixels, timeout=60)


def blended(rgb):
    return tuple(round(c * OPACITY) for c in rgb)


def close(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


BAR_ORANGE = blended(ORANGE)

_images = {}


def image_pixels(name):
    """The splash image as the screen must show it: each pixel at 229/255 over black."""
    if name not in _images:
        raw = subprocess.run(["convert", os.path.join(SOURCE, "resources", "art", name), "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        _images[name] = raw
    return _images[name]


class SplashView:
    """The splash as a screenshot shows it, at the rectangle the window reports."""

    def __init__(self, shot, rect, kind):
        self.shot, self.kind = shot, kind
        self.x, self.y, self.w, self.h = rect
        self.bar_top = self.h - kind["bar"]

    def pixel(self, x, y):
        return self.shot.at(self.x + x, self.y + y)

    def orange(self, x, y):
        return close(self.pixel(x, y), BAR_ORANGE)

    def solid(self):
        """The length of the solid bar: orange from the left in every bar row, the same in each."""
        lengths = []
        for y in range(self.bar_top, self.h):
            n = 0
            while n < self.w and self.orange(n, y):
                n += 1
            lengths.append(n)
        assert len(set(lengths)) == 1, "bar rows of different solid lengths: %s" % lengths
        return lengths[0]

    def last_orange(self, y):
        for x in range(self.w - 1, -1, -1):
            if self.orange(x, y):
                return x
        return -1

    def image_mismatches(self, rows, skip_x_from=None):
        """Pixels in these rows that are not the image's own (blended), from x skip_x_from on only bar pixels count."""
        image = image_pixels(self.kind["image"])
        bad = []
        for y in rows:
            for x in range(skip_x_from or 0, self.w):
                i = (y * self.w + x) * 3
                want = blended(tuple(image[i:i + 3]))
                if not close(self.pixel(x, y), want):
                    bad.append((x, y, self.pixel(x, y), want))
        return bad


class Launch:
    """A launch run by the probe, which writes a timeline of the launcher's windows."""

    def __init__(self, launcher, method=None, args=None, env=None, splash_class=SPLASH_CLASS, timeout_ms=40000):
        self.log = os.path.join(WORK, "timeline-%d.txt" % time.monotonic_ns())
        self.record = os.path.join(WORK, "record-%d.txt" % time.monotonic_ns())
        if args is None:
            args = ["-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary",
                    "-Launcher::AssemblyFile:" + win(exe("QuorNativeTarget.dll")), "-Launcher::MethodName:" + method]
        environment = dict(ENV)
        environment["QUOR_NATIVE_TARGET_RECORD"] = win(self.record)
        environment.update(env or {})
        self.out = open(os.path.join(WORK, "probe-out.txt"), "wb")
        self.process = subprocess.Popen(["wine", exe("QuorSplashProbe.exe"), "launch", win(self.log), splash_class,
                                         str(timeout_ms), win(launcher), *args],
                                        env=environment, stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def events(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        events = []
        for line in lines:
            parts = line.split(" ")
            if len(parts) < 2 or not parts[1].isdigit():
                continue
            fields = {}
            for part in parts[2:]:
                if "=" in part:
                    key, value = part.split("=", 1)
                    fields.setdefault(key, value)
            if parts[0] == "splash":
                fields["title"] = line.split(" title=", 1)[1] if " title=" in line else ""
                fields["hwnd"] = parts[2]
            events.append((parts[0], int(parts[1]), fields, line))
        return events

    def wait_for(self, predicate, timeout=30, what="an event"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for event in self.events():
                if predicate(event):
                    return event
            if self.process.poll() is not None:
                for event in self.events():
                    if predicate(event):
                        return event
                break
            time.sleep(0.02)
        raise AssertionError("no %s; timeline:\n%s" % (what, "\n".join(e[3] for e in self.events() if e[0] != "cpu")))

    def wait_visible(self, timeout=30):
        return self.wait_for(lambda e: e[0] == "splash" and e[2].get("visible") == "1", timeout, "visible splash")

    def rect(self, event):
        return tuple(int(v) for v in event[2]["rect"].split(","))

    def finish(self, timeout=60):
        self.process.wait(timeout)
        self.out.close()
        exits = [e for e in self.events() if e[0] in ("exit", "timeout")]
        assert exits and exits[-1][0] == "exit", "the launch did not end: %s" % [e[3] for e in exits]
        return int(exits[-1][3].split(" ")[2], 16)

    def peak_memory(self):
        """The launcher's peak working set and peak pagefile usage in bytes, as the probe last read them."""
        lines = [e[3] for e in self.events() if e[0] == "memory"]
        assert lines, "the probe read no memory figures of the launch"
        return tuple(int(v) for v in lines[-1].split(" ")[2:4])

    def recorded(self):
        try:
            with open(self.record, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def gone_time(self):
        gone = [e for e in self.events() if e[0] == "gone"]
        return gone[0][1] if gone else None

    def wait_probe_time(self, ms):
        """Until the timeline's clock (ms since the launch started) has passed ms."""
        self.wait_for(lambda e: e[0] == "cpu" and e[1] >= ms, timeout=ms / 1000 + 30, what="time %d ms" % ms)


def centred(size):
    w, h = size
    return ((SCREEN_W - w) // 2, (SCREEN_H - h) // 2, w, h)


def wait_for_view(rect, predicate, timeout=15, kind=NORMAL):
    """Screenshots until the splash shows what predicate wants (or the time is up): the last view."""
    deadline = time.monotonic() + timeout
    while True:
        view = SplashView(Screenshot(), rect, kind)
        if predicate(view) or time.monotonic() > deadline:
            return view
        time.sleep(0.1)


def describe(shot_view):
    return "solid %d, last orange in the bottom row at %d" % (shot_view.solid(), shot_view.last_orange(shot_view.h - 1))


class OnScreen(unittest.TestCase):
    def test_window_image_and_a_bar_that_grows(self):
        launch = Launch(exe(launcher_name()), "WaitAndRecordMessages", env={"QUOR_NATIVE_TARGET_WAIT_MS": "6000"})
        shown = launch.wait_visible()
        self.assertEqual(shown[2]["class"], SPLASH_CLASS)
        self.assertEqual(shown[2]["title"], TITLE)
        self.assertEqual(launch.rect(shown), centred(NORMAL["size"]))
        # WS_EX_LAYERED | WS_EX_APPWINDOW, a WS_POPUP, and the drop shadow of its class.
        self.assertEqual(int(shown[2]["exstyle"], 16) & 0x000C0000, 0x000C0000, shown[3])
        self.assertTrue(int(shown[2]["style"], 16) & 0x80000000, shown[3])
        self.assertTrue(int(shown[2]["classstyle"], 16) & 0x00020000, shown[3])

        launch.wait_probe_time(shown[1] + 800)
        first = SplashView(Screenshot(), launch.rect(shown), NORMAL)
        launch.wait_probe_time(shown[1] + 2600)
        second = SplashView(Screenshot(), launch.rect(shown), NORMAL)
        second.shot.save("splash-normal")
        # The image where the bar is not: every row above the bar, and the bar rows right of it.
        above = second.image_mismatches(range(0, second.bar_top))
        self.assertLess(len(above), 20, "pixels that are not the image: %s" % above[:10])
        s1, s2 = first.solid(), second.solid()
        self.assertGreater(s1, 0, describe(first))
        self.assertGreater(s2, s1, "the bar did not grow: %d then %d" % (s1, s2))
        self.assertLess(s2, NORMAL["main"], describe(second))
        # The solid bar is orange at 229/255, only in the bottom 3 rows, and the image goes on to its right.
        self.assertTrue(close(second.pixel(0, second.h - 1), BAR_ORANGE), second.pixel(0, second.h - 1))
        self.assertFalse(second.orange(2, second.bar_top - 1), "orange above the bar's 3 rows")
        right = second.image_mismatches(range(second.bar_top, second.h), skip_x_from=s2 + 1)
        self.assertLess(len(right), 10, "right of the bar: %s" % right[:10])
        self.assertEqual(launch.finish(), 0)

    def test_class_gives_the_icon_and_the_wait_cursor(self):
        # Wine draws no taskbar here and another process cannot read a class's icon: the target,
        # which runs in the launcher's process, reads them.
        launch = Launch(exe(launcher_name()), "RecordSplashClass")
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(launch.recorded(), ["icon yes, wait cursor yes"])


class HighDpi(unittest.TestCase):
    def tearDown(self):
        set_dpi(96)

    def test_image_and_bar_follow_the_dpi(self):
        cases = [
            ("150", 150, launcher_name(), HIGH),
            ("149", 149, launcher_name(), NORMAL),
            ("150 without the high-DPI image", 150, "QuorTestSplashNoHighDpi.exe", NORMAL),
        ]
        for name, dpi, launcher, kind in cases:
            with self.subTest(name):
                set_dpi(dpi)
                self.assertIn("shcore=%d,%d hr=0x00000000" % (dpi, dpi), probe_dpi(),
                              "GetDpiForMonitor does not follow the prefix's LogPixels")
                launch = Launch(exe(launcher), "WaitAndRecordMessages", env={"QUOR_NATIVE_TARGET_WAIT_MS": "3000"})
                shown = launch.wait_visible()
                self.assertEqual(launch.rect(shown), centred(kind["size"]))
                launch.wait_probe_time(shown[1] + 1200)
                view = SplashView(Screenshot(), launch.rect(shown), kind)
                if kind is HIGH:
                    view.shot.save("splash-high-dpi")
                self.assertGreater(view.solid(), 0, "no bar in the bottom %d rows" % kind["bar"])
                self.assertFalse(view.orange(1, view.bar_top - 1), "the bar is higher than %d rows" % kind["bar"])
                mismatches = view.image_mismatches(range(0, view.bar_top))
                self.assertLess(len(mismatches), 20, "not the image %s: %s" % (kind["image"], mismatches[:10]))
                self.assertEqual(launch.finish(), 0)


class HandOver(unittest.TestCase):
    def test_the_applications_window_ends_the_splash(self):
        launch = Launch(exe(launcher_name()), "ShowWindowAndWait",
                        env={"QUOR_NATIVE_TARGET_SHOW_AFTER_MS": "1500", "QUOR_NATIVE_TARGET_WAIT_MS": "8000"})
        shown = launch.wait_visible()
        window = launch.wait_for(lambda e: e[0] == "window" and e[2].get("class") == "QuorTargetWindow", 30,
                                 "application window")
        self.assertEqual(window[2]["rootowner"], "other")
        launch.wait_for(lambda e: e[0] == "gone", 30, "splash gone")
        gone = launch.gone_time()
        # The splash stayed until the window showed, then went within the search and finishing
        # periods (500 + 500 ms; seen here about 500 ms, since the new window deactivates it).
        self.assertLess(window[1], gone)
        self.assertLess(gone - window[1], 4000, "the splash took %d ms to go" % (gone - window[1]))
        before = [e for e in launch.events() if e[0] == "splash" and shown[1] <= e[1] < window[1]]
        self.assertTrue(all(e[2].get("visible") == "1" for e in before), [e[3] for e in before])
        self.assertEqual(launch.finish(), 0)
        exit_time = [e for e in launch.events() if e[0] == "exit"][0][1]
        self.assertLess(gone, exit_time - 1000, "the splash went only when the launch ended")
        print("hand-over: window at %d ms, splash gone %d ms later" % (window[1], gone - window[1]), file=sys.stderr)

    def test_a_message_box_owned_by_the_splash_does_not(self):
        launch = Launch(exe(launcher_name()), "ShowMessageBoxOwnedBySplash")
        launch.wait_visible()
        box = launch.wait_for(lambda e: e[0] == "window" and e[2].get("class") == "#32770", 30, "message box")
        self.assertEqual(box[2]["rootowner"], "splash")
        # Three search periods with the box up.
        launch.wait_probe_time(box[1] + 1600)
        self.assertIsNone(launch.gone_time(), "the splash went while its own message box was up")
        self.assertEqual(wine(exe("QuorSplashProbe.exe"), "press-ok")[0], 0)
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(launch.recorded(), ["owner splash", "message box closed"])


class Messages(unittest.TestCase):
    def test_expansion_progress_and_finishing_from_another_process(self):
        launch = Launch(exe(launcher_name()), "WaitAndRecordMessages", env={"QUOR_NATIVE_TARGET_WAIT_MS": "12000"})
        shown = launch.wait_visible()
        rect = launch.rect(shown)
        launch.wait_probe_time(shown[1] + 700)

        post(WM_SET_EXPAND_PROGRESS_POS, 0)
        # While the content expands the predicted part stands still: two views 0.8 s apart agree
        # (polled, as a loaded machine may take a while to deliver the message).
        views = [SplashView(Screenshot(), rect, NORMAL)]
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            time.sleep(0.8)
            views.append(SplashView(Screenshot(), rect, NORMAL))
            if views[-1].solid() == views[-2].solid():
                break
        at_zero = views[-1]
        solid = at_zero.solid()
        self.assertEqual(views[-2].solid(), solid, "the bar kept moving during expansion: %s" % [v.solid() for v in views])
        self.assertGreater(solid, 0)
        self.assertEqual(at_zero.last_orange(at_zero.h - 1), solid - 1, "a hatched stretch at 0: " + describe(at_zero))

        post(WM_SET_EXPAND_PROGRESS_POS, 32768)
        half = wait_for_view(rect, lambda v: v.last_orange(v.h - 1) >= solid + 10)
        half.shot.save("splash-hatched")
        end = half.last_orange(half.h - 1) + 1
        want = solid + int((589 - solid) * 32768 / 65535)
        self.assertLessEqual(abs(end - want), 4, "hatched stretch to %d, expected about %d" % (end, want))
        hatched = [half.orange(x, half.h - 1) for x in range(solid, end)]
        share = sum(hatched) / len(hatched)
        self.assertTrue(0.2 < share < 0.8, "the stretch is not hatched: %.2f of it orange" % share)

        post(WM_SET_EXPAND_PROGRESS_POS, 70000)
        full = wait_for_view(rect, lambda v: v.last_orange(v.h - 1) == 588)
        self.assertEqual(full.last_orange(full.h - 1), 588, "70000 is done: " + describe(full))

        # Finishing: the bar goes past the predicted span to the full width, then the window closes.
        post(WM_FINISH_SPLASH, 0)
        longest = 0
        deadline = time.monotonic() + 10
        while launch.gone_time() is None and time.monotonic() < deadline:
            shot = Screenshot()
            if launch.gone_time() is None:
                try:
                    longest = max(longest, SplashView(shot, rect, NORMAL).solid())
                except AssertionError:
                    pass  # a frame caught half drawn
        self.assertIsNotNone(launch.gone_time(), "the splash did not close after WM_FINISH_SPLASH")
        self.assertGreater(longest, NORMAL["main"], "finishing never went past the predicted span")
        self.assertLessEqual(longest, 589)
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(launch.recorded(), ["done"], "wParam 0 asks for no close notification")

    def test_finish_twice_keeps_the_second_notification(self):
        launch = Launch(exe(launcher_name()), "WaitAndRecordMessages", env={"QUOR_NATIVE_TARGET_WAIT_MS": "6000"})
        launch.wait_visible()
        post(WM_FINISH_SPLASH, 7)
        post(WM_FINISH_SPLASH, 9)
        launch.wait_for(lambda e: e[0] == "gone", 30, "splash gone")
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(launch.recorded(), ["thread message %d wParam 9" % WM_SPLASH_CLOSED, "done"])


def stored_durations(name):
    rc, out = wine("reg", "query", PREDICTOR_KEY, "/v", name)
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[-2] == "REG_BINARY":
            data = bytes.fromhex(parts[-1])
            return list(struct.unpack("<%dI" % (len(data) // 4), data)) if len(data) % 4 == 0 else data
        if len(parts) >= 2 and parts[1] == "REG_BINARY" and len(parts) == 2:
            return []
    return None


def store_durations(name, values):
    data = struct.pack("<%dI" % len(values), *values).hex()
    wine("reg", "add", PREDICTOR_KEY, "/v", name, "/t", "REG_BINARY", "/d", data, "/f")


class LearningBar(unittest.TestCase):
    """The product's splash with the registry predictor, run by QuorSplashDriver: the managed road
    that picks that predictor in a real launch has no runtime to start here."""

    NAME = r"Z:\quor-splash-tests\Learning.exe"

    def drive(self, wait_ms):
        record = os.path.join(WORK, "driver-%d.txt" % time.monotonic_ns())
        launch = Launch(exe("QuorSplashDriver.exe"), args=[self.NAME, str(wait_ms), win(record)])
        launch.driver_record = record
        return launch

    def driver_lines(self, launch):
        with open(launch.driver_record) as f:
            return f.read().splitlines()

    def test_stored_prediction_gives_a_linear_bar_and_the_measurement_is_added(self):
        store_durations(self.NAME, [4000])
        launch = self.drive(20000)
        shown = launch.wait_visible()
        rect = launch.rect(shown)
        launch.wait_probe_time(shown[1] + 1500)
        early = SplashView(Screenshot(), rect, NORMAL).solid()
        launch.wait_probe_time(shown[1] + 5000)
        late = SplashView(Screenshot(), rect, NORMAL).solid()
        # Linear at 4000 ms: 560 pixels from then on; the curve would still be short of it.
        self.assertEqual(late, NORMAL["main"], "not linear at 4000 ms: %d then %d" % (early, late))
        # About 210 after 1.5 s; a loaded machine may take the screenshot later.
        self.assertTrue(100 <= early < NORMAL["main"], "not at the pace of 4000 ms after 1.5 s: %d" % early)
        post(WM_FINISH_SPLASH, 3)
        launch.wait_for(lambda e: e[0] == "gone", 30, "splash gone")
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(self.driver_lines(launch), ["closed 3", "thread ended"])
        stored = stored_durations(self.NAME)
        self.assertEqual(len(stored), 2, "stored: %r" % stored)
        self.assertEqual(stored[0], 4000)
        self.assertTrue(4500 <= stored[1] <= 40000, "measured %d ms for a splash of about 5 s" % stored[1])

    def test_at_most_five_durations_oldest_first(self):
        store_durations(self.NAME, [1000, 2000, 3000, 4000, 5000])
        launch = self.drive(20000)
        shown = launch.wait_visible()
        launch.wait_probe_time(shown[1] + 300)
        post(WM_FINISH_SPLASH, 0)
        launch.wait_for(lambda e: e[0] == "gone", 30, "splash gone")
        self.assertEqual(launch.finish(), 0)
        stored = stored_durations(self.NAME)
        self.assertEqual(stored[:4], [2000, 3000, 4000, 5000], "stored: %r" % stored)
        self.assertEqual(len(stored), 5, "stored: %r" % stored)
        self.assertTrue(200 <= stored[4] <= 30000, "stored: %r" % stored)

    def test_a_launch_that_ends_while_shown_records_nothing(self):
        store_durations(self.NAME, [4000])
        launch = self.drive(1500)
        launch.wait_visible()
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(self.driver_lines(launch), ["thread ended"])
        self.assertEqual(stored_durations(self.NAME), [4000])


TOOL = "Tool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"
CORE = "QuorLauncherIL, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"


class ManagedLearningBar(unittest.TestCase):
    """A real managed launch on the tests' own runtime (tests/support/testclr), whose start takes
    7 s: with the content cache folder in place the launcher picks the registry predictor, named
    by its own path."""

    @classmethod
    def setUpClass(cls):
        runtime = os.path.join(BUILD, "tests", "support", "testclr", "bin", "mscoree.dll")
        if not os.path.exists(runtime):
            raise unittest.SkipTest("no test runtime at %s" % runtime)
        arch = "x64" if launcher_name() == "StavrikTestRunner64.exe" else "x86"
        run(["sh", os.path.join(SOURCE, "tests", "support", "testclr", "install.sh"), ENV["WINEPREFIX"], arch, runtime])
        key = r"HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full"
        for view in ("64", "32"):
            wine("reg", "add", key, "/v", "Install", "/t", "REG_DWORD", "/d", "1", "/f", "/reg:" + view)
            wine("reg", "add", key, "/v", "Release", "/t", "REG_DWORD", "/d", "528040", "/f", "/reg:" + view)
        wine("reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", "mscoree", "/d", "native", "/f")
        rc, temp = wine("cmd", "/c", "echo", "%TEMP%")
        folder = temp.strip() + r"\Quorvex\StavrikTestRunner\v1.0.0.0\ProductContentCache"
        wine("cmd", "/c", "mkdir", folder)
        cls.name = win(exe(launcher_name()))

    @classmethod
    def tearDownClass(cls):
        wine("reg", "delete", r"HKCU\Software\Wine\DllOverrides", "/v", "mscoree", "/f")

    def scenario(self, start_delay_ms, progress=()):
        scenario = {
            "runtimes": [{"version": "v2.0.50727", "loadable": True}, {"version": "v4.0.30319", "loadable": True}],
            "startDelayMs": 7000,
            "assemblies": [
                {"name": TOOL, "types": [{"name": "Tool.Program", "methods": [
                    {"name": "Run", "parameters": 1, "result": {"vt": "I4", "value": 5}}]}]},
                {"name": CORE, "bytes": True, "types": [{"name": "Quorvex.Launcher.Msil.LauncherEntryPoint", "methods": [
                    {"name": "NativeToManagedTransition", "parameters": 2, "transition": {"calls": [
                        {"domain": "Entryway", "assemblyName": TOOL, "assemblyFile": None, "className": "Tool.Program",
                         "methodName": "Run"}]}}]}]},
            ],
        }
        scenario["startDelayMs"] = start_delay_ms
        scenario["assemblies"][1]["types"][0]["methods"][0]["transition"]["progress"] = list(progress)
        scenario_path = os.path.join(WORK, "scenario.json")
        with open(scenario_path, "w") as f:
            json.dump(scenario, f)
        self.calls = os.path.join(WORK, "calls-%d.log" % time.monotonic_ns())
        return Launch(exe(launcher_name()), args=["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:" + TOOL,
                                                  "-Launcher::ClassName:Tool.Program", "-Launcher::MethodName:Run"],
                      env={"QUOR_TESTCLR_SCENARIO": win(scenario_path), "QUOR_TESTCLR_LOG": win(self.calls)})

    def transition_splash_handle(self):
        with open(self.calls, encoding="utf-8", errors="replace") as f:
            for line in f:
                if "[NativeToManagedTransition]" in line and "args=[UI8:" in line:
                    return int(line.split("args=[UI8:", 1)[1].split(",", 1)[0], 16)
        raise AssertionError("no transition in the runtime's log")

    def test_a_managed_launch_learns_and_follows_the_learned_pace(self):
        store_durations(self.name, [4000])
        launch = self.scenario(7000)
        shown = launch.wait_visible()
        rect = launch.rect(shown)
        launch.wait_probe_time(shown[1] + 5000)
        late = SplashView(Screenshot(), rect, NORMAL).solid()
        self.assertEqual(late, NORMAL["main"], "not linear at the stored 4000 ms")
        post(WM_FINISH_SPLASH, 0)
        launch.wait_for(lambda e: e[0] == "gone", 30, "splash gone")
        code = launch.finish()
        stored = stored_durations(self.name)
        self.assertEqual(len(stored or []), 2, "stored under %s: %r (exit code 0x%08X)" % (self.name, stored, code))
        self.assertEqual(stored[0], 4000)
        self.assertTrue(4500 <= stored[1] <= 40000, "measured %d ms for a splash of about 5 s" % stored[1])
        # The managed core was called after the splash had closed: it got 0, not a dead handle.
        self.assertEqual(self.transition_splash_handle(), 0)

    def test_the_managed_core_gets_the_live_splash_and_an_unfinished_launch_records_nothing(self):
        store_durations(self.name, [4000])
        launch = self.scenario(2000)
        shown = launch.wait_visible()
        code = launch.finish()
        self.assertEqual(code, 5, "the target's result is the exit code")
        self.assertEqual(self.transition_splash_handle(), int(shown[2]["hwnd"], 16))
        self.assertEqual(stored_durations(self.name), [4000])


    def core_lines(self):
        with open(self.calls, encoding="utf-8", errors="replace") as f:
            return [line.strip() for line in f if "core: progress" in line]

    def test_the_managed_cores_expansion_reports_show_as_a_hatched_stretch(self):
        # A runtime that starts at once: the core is called while the splash may still be making
        # its window, and must get that window all the same.
        launch = self.scenario(0, progress=[{"afterMs": 0, "position": 0}, {"afterMs": 400, "position": 32768},
                                            {"afterMs": 8000, "position": 65535}])
        shown = launch.wait_visible()
        rect = launch.rect(shown)
        half = wait_for_view(rect, lambda v: v.last_orange(v.h - 1) >= v.solid() + 10, timeout=20)
        solid = half.solid()
        end = half.last_orange(half.h - 1) + 1
        want = solid + int((589 - solid) * 32768 / 65535)
        self.assertLessEqual(abs(end - want), 4, "hatched stretch to %d after a solid %d, expected about %d; the core: %s"
                             % (end, solid, want, self.core_lines()))
        stretch = [half.orange(x, half.h - 1) for x in range(solid, end)]
        self.assertTrue(0.2 < sum(stretch) / len(stretch) < 0.8, "the stretch is not hatched: " + describe(half))
        self.assertEqual(launch.finish(), 5, "the target's result is the exit code")
        self.assertEqual(self.transition_splash_handle(), int(shown[2]["hwnd"], 16))
        self.assertEqual(self.core_lines(), ["core: progress %d posted" % p for p in (0, 32768, 65535)])


class NoSplash(unittest.TestCase):
    def test_launches_that_show_no_splash(self):
        cases = [
            ("NoSplash", launcher_name(), ["-Launcher::NoSplash"]),
            ("NonInteractive", launcher_name(), ["-Launcher::NonInteractive"]),
            ("no image resources", "QuorTestSplashNone.exe", []),
            ("empty image", "QuorTestSplashEmpty.exe", []),
            ("truncated PNG", "QuorTestSplashTruncated.exe", []),
            ("not a PNG", "QuorTestSplashNotPng.exe", []),
        ]
        for name, launcher, keys in cases:
            with self.subTest(name):
                args = keys + ["-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary",
                               "-Launcher::AssemblyFile:" + win(exe("QuorNativeTarget.dll")),
                               "-Launcher::MethodName:WaitAndRecordMessages"]
                launch = Launch(exe(launcher), args=args, env={"QUOR_NATIVE_TARGET_WAIT_MS": "1500"})
                # Silent: no window shows, no message box; the target runs and the launch succeeds.
                self.assertEqual(launch.finish(), 0)
                shown = [e[3] for e in launch.events() if e[0] in ("window",) or
                         (e[0] == "splash" and e[2].get("visible") == "1")]
                self.assertEqual(shown, [])
                self.assertEqual(launch.recorded(), ["done"])


MIB = 1 << 20
GREY = (0x80, 0x80, 0x80)


class ImageSize(unittest.TestCase):
    """The largest image a splash shows is the high-DPI image's size, or the screen's where that is
    larger: 1280 x 1024 here. A larger one is refused before it is decoded: no splash, the launch
    goes on, and it takes no more memory than a launch without an image."""

    def launch(self, launcher):
        return Launch(exe(launcher), "WaitAndRecordMessages", env={"QUOR_NATIVE_TARGET_WAIT_MS": "1500"})

    def test_images_beyond_the_largest_are_refused_before_decoding(self):
        # Side by side: the same launch without an image is the reference.
        reference = self.launch("QuorTestSplashNone.exe")
        self.assertEqual(reference.finish(), 0)
        reference_peaks = reference.peak_memory()
        cases = [
            ("1-bit PNG bomb of 16384 x 16384 (32 KB)", "QuorTestSplashBombBit.exe"),
            ("RGBA PNG bomb of 16384 x 16384 (1 MB)", "QuorTestSplashBombRgba.exe"),
            ("a pixel wider than the screen", "QuorTestSplashWider.exe"),
        ]
        for name, launcher in cases:
            with self.subTest(name):
                launch = self.launch(launcher)
                self.assertEqual(launch.finish(), 0)
                shown = [e[3] for e in launch.events() if e[0] == "window" or
                         (e[0] == "splash" and e[2].get("visible") == "1")]
                self.assertEqual(shown, [])
                self.assertEqual(launch.recorded(), ["done"])
                peaks = launch.peak_memory()
                for what, peak, reference_peak in zip(("peak working set", "peak pagefile usage"), peaks, reference_peaks):
                    self.assertLessEqual(peak, reference_peak + 4 * MIB, "%s %.1f MiB, without an image %.1f MiB" % (
                        what, peak / MIB, reference_peak / MIB))

    def test_an_image_as_large_as_the_screen_shows(self):
        launch = self.launch("QuorTestSplashScreen.exe")
        rect = launch.rect(launch.wait_visible())
        self.assertEqual(rect, (0, 0, SCREEN_W, SCREEN_H))
        view = wait_for_view(rect, lambda v: close(v.pixel(SCREEN_W // 2, SCREEN_H // 2), blended(GREY)))
        self.assertTrue(close(view.pixel(SCREEN_W // 2, SCREEN_H // 2), blended(GREY)),
                        "the middle of the splash is %s" % (view.pixel(SCREEN_W // 2, SCREEN_H // 2),))
        self.assertEqual(launch.finish(), 0)
        self.assertEqual(launch.recorded(), ["done"])


class Resources(unittest.TestCase):
    def test_gdi_objects_and_handles_stay_flat_while_shown(self):
        launch = Launch(exe(launcher_name()), "RecordResourceCounts", env={"QUOR_NATIVE_TARGET_WAIT_MS": "12000"})
        launch.wait_visible()
        self.assertEqual(launch.finish(), 0)
        counts = [tuple(int(v) for v in line.split()[2::2]) for line in launch.recorded() if line.startswith("counts")]
        self.assertGreaterEqual(len(counts), 15, launch.recorded())
        # From a second after the window showed (the first samples see it being made) to the end:
        # about 1000 frames of the bar.
        # Wine makes a few objects for a moment now and then; a leak grows with every frame.
        settled = counts[4:]
        for index, name in ((0, "GDI objects"), (1, "handles")):
            values = [c[index] for c in settled]
            self.assertGreater(min(values), 0, "%s could not be counted" % name)
            # Wine's passing objects only ever add to the count for a few samples, so the lowest count
            # is the one the splash itself holds: in the second half it may not be above the first's.
            half = len(values) // 2
            self.assertLessEqual(min(values[half:]), min(values[:half]), "%s grew: %s" % (name, values))
            self.assertLessEqual(max(values) - min(values), 8, "%s: %s" % (name, values))


if __name__ == "__main__":
    unittest.main(verbosity=2)
