#!/usr/bin/env python3
"""A program started by its branded launcher sees itself as when it is started directly: EntryFacts
(identity/EntryFacts.cs) writes what it sees, started by `wine EntryFacts.exe` and by its launcher
(LauncherPack build and brand --content --entry), on the managed core road (the framework 4.5 of
its configuration file's sku) and on the native fallback (NetfxRequiredVersion:4.0), compared fact
by fact: its configuration file beside it (the appSetting, the binding redirect to the other version
of its strong-named library), its apartment, its arguments and its exit code; a method that is not
the entry point still runs by reflection; without the configuration file it reads none.

Usage: test_program_identity.py TOOL LAUNCHER IDENTITY_DIR WORK_DIR
(WINEPREFIX etc. come from wine-mono-env.sh)
"""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

ARGS = sys.argv[1:5] if len(sys.argv) >= 5 else [""] * 4
TOOL, LAUNCHER, IDENTITY, WORK = ARGS
sys.argv[1:] = sys.argv[5:]
RUN_TIMEOUT = 120
ENV = {}
ROADS = {"managed core": [], "native fallback": ["-Launcher::NetfxRequiredVersion:4.0"]}
PROGRAM_ARGUMENTS = ["first", "-x:y"]


def run(args, cwd=None):
    rc, data = winerun.run(args, WORK, RUN_TIMEOUT, env=ENV, cwd=cwd)
    return rc, data.decode("utf-8", "replace").splitlines()


def facts_of(args, cwd=None):
    """The exit code and the facts the program wrote, as a dict."""
    path = os.path.join(WORK, "facts.txt")
    if os.path.exists(path):
        os.remove(path)
    rc, lines = run(args, cwd)
    if not os.path.exists(path):
        raise AssertionError("the program wrote no facts (exit %#x): %r" % (rc & 0xFFFFFFFF, lines))
    with open(path, encoding="utf-8") as f:
        return rc, dict(line.split("=", 1) for line in f.read().splitlines())


def branded(folder, name):
    """The program of `folder` packed and branded into WORK/name.exe with --entry."""
    pack = os.path.join(WORK, name + ".zip")
    out = os.path.join(WORK, name + ".exe")
    rc, lines = run(["wine", TOOL, "build", win(folder), win(pack)])
    assert rc == 0, lines
    rc, lines = run(["wine", TOOL, "brand", win(LAUNCHER), win(out), "--product", "Facts " + name, "--content", win(pack),
                     "--entry", "EntryFacts.exe"])
    assert rc == 0, lines
    return out, lines


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    ENV.update(os.environ)
    ENV["QUOR_FACTS"] = win(os.path.join(WORK, "facts.txt"))
    xvfb, ENV["DISPLAY"] = winerun.start_xvfb(WORK, 1024, 768)
    globals()["XVFB_PROCESS"] = xvfb
    for command in (["wineserver", "-k"], ["wineserver", "-p"]):
        subprocess.run(command, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    key = r"HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full"
    for view in ("64", "32"):
        run(["wine", "reg", "add", key, "/v", "Install", "/t", "REG_DWORD", "/d", "1", "/f", "/reg:" + view])
        run(["wine", "reg", "add", key, "/v", "Release", "/t", "REG_DWORD", "/d", "528040", "/f", "/reg:" + view])
        run(["wine", "reg", "add", key, "/v", "Version", "/t", "REG_SZ", "/d", "4.8.03761", "/f", "/reg:" + view])


def tearDownModule():
    subprocess.run(["wineserver", "-k"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=os.environ, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "cmd", "/c", "exit", "0"], env=os.environ, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
    XVFB_PROCESS.terminate()
    XVFB_PROCESS.wait(10)


class ProgramIdentityTests(unittest.TestCase):
    def launch(self, launcher, road, *extra):
        return facts_of(["wine", launcher, "-Launcher::NonInteractive", *ROADS[road], *extra, *PROGRAM_ARGUMENTS])

    def test_started_by_its_launcher_the_program_reads_its_own_configuration(self):
        folder = os.path.join(IDENTITY, "with-config")
        direct_rc, direct = facts_of(["wine", os.path.join(folder, "EntryFacts.exe"), *PROGRAM_ARGUMENTS], cwd=folder)
        self.assertEqual(direct_rc, 42)
        self.assertEqual(direct["config"], win(os.path.join(folder, "EntryFacts.exe.config")))
        launcher, _ = branded(folder, "WithConfig")
        for road in ROADS:
            with self.subTest(road=road):
                rc, facts = self.launch(launcher, road)
                self.assertEqual(rc, direct_rc)
                # Its own file, beside it in the content cache, and what the file says.
                self.assertEqual(facts["config"], facts["base"].rstrip("\\") + "\\EntryFacts.exe.config")
                for fact in ("road", "entry", "color", "library", "settings", "apartment", "arguments"):
                    self.assertEqual(facts[fact], direct[fact], fact)
                self.assertEqual(facts["entry"], "EntryFacts")
                self.assertTrue(facts["settings"].endswith("\\Quorvex Facts\\Entry Facts\\3.1.0.0"), facts["settings"])
                self.assertEqual(facts["color"], "teal")
                self.assertEqual(facts["library"], "2.0.0.0")
                self.assertEqual(facts["apartment"], "STA")

    def test_what_the_entry_point_throws_is_reported_as_its_invocation(self):
        launcher, _ = branded(os.path.join(IDENTITY, "with-config"), "Throws")
        sentence = ("Failed to invoke \u201cMain\u201d in class \u201cProgram\u201d from assembly \u201cEntryFacts, Version=3.1.0.0, "
                    "Culture=neutral, PublicKeyToken=null\u201d. The program refused on purpose.")
        for road in ROADS:
            with self.subTest(road=road):
                rc, data = winerun.run(["wine", launcher, "-Launcher::NonInteractive", *ROADS[road], "--throw"], WORK, RUN_TIMEOUT, env=ENV)
                # The exception's own HRESULT (InvalidOperationException, 0x80131509), of which a Unix exit keeps the low byte.
                self.assertEqual(rc, 0x09)
                self.assertIn(sentence, data.decode("utf-16-le", "replace"))

    def test_a_method_that_is_not_the_entry_point_runs_by_reflection(self):
        launcher, _ = branded(os.path.join(IDENTITY, "with-config"), "Reflection")
        for road in ROADS:
            with self.subTest(road=road):
                rc, facts = self.launch(launcher, road, "-Launcher::MethodName:Report")
                self.assertEqual(rc, 7)
                self.assertEqual(facts["road"], "reflection")
                self.assertEqual(facts["entry"], "null")
                self.assertEqual(facts["color"], "teal")
                # The launcher's main thread is a single-threaded apartment, and the runtime reports it
                # as one to a method it did not start as its program, on either road.
                self.assertEqual(facts["apartment"], "STA")

    def test_without_a_configuration_file_the_program_reads_none(self):
        folder = os.path.join(IDENTITY, "without-config")
        _, direct = facts_of(["wine", os.path.join(folder, "EntryFacts.exe")], cwd=folder)
        self.assertEqual(direct["color"], "null")
        launcher, _ = branded(folder, "WithoutConfig")
        for road in ROADS:
            with self.subTest(road=road):
                rc, facts = self.launch(launcher, road)
                self.assertEqual(rc, 42)
                # The program's own name, as a direct start gives it, and not the launcher's file.
                self.assertEqual(facts["config"], facts["base"].rstrip("\\") + "\\EntryFacts.exe.config")
                self.assertEqual(facts["color"], "null")

    def test_the_required_framework_comes_from_the_configuration_sku(self):
        cases = [("with-config", "4.5.0", win(os.path.join(IDENTITY, "with-config", "EntryFacts.exe.config"))),
                 ("without-config", "4.0.0", "none")]
        for folder, version, configuration in cases:
            with self.subTest(folder=folder):
                rc, lines = run(["wine", TOOL, "inspect", "--entry", win(os.path.join(IDENTITY, folder, "EntryFacts.exe"))])
                self.assertEqual(rc, 0, lines)
                self.assertIn("Target framework: none, built for v4.0.30319", lines)
                self.assertIn("Configuration file: " + configuration, lines)
                self.assertIn("Stuffed argument 5: \u201c-Launcher::NetfxRequiredVersion:%s\u201d" % version, lines)
        _, lines = branded(os.path.join(IDENTITY, "with-config"), "Sku")
        self.assertIn("The required framework comes from the configuration file \u201cEntryFacts.exe.config\u201d.", lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
