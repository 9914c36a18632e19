#!/usr/bin/env python3
"""LauncherPack brand --entry and inspect --entry under Wine: the stuffed command line read from a
.NET program's metadata, for the sample in a pack and beside the launcher, for the assemblies the
build makes with mcs and ilasm and for Debian's own Mono programs, what quorvex_add_launcher made of
the sample, and the refusals (exit 2, one sentence, no file), damaged copies included.

Usage: test_entry_branding.py TOOL LAUNCHER SAMPLE_DIR SAMPLE_LAUNCHER ASSEMBLIES_DIR WORK_DIR
(WINEPREFIX etc. come from wine-env.sh)
"""
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

ARGS = sys.argv[1:7] if len(sys.argv) >= 7 else [""] * 6
TOOL, LAUNCHER, SAMPLE_DIR, SAMPLE_LAUNCHER, ASSEMBLIES, WORK = ARGS
sys.argv[1:] = sys.argv[7:]
RUN_TIMEOUT = 180
SAMPLE_ARGS = ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:ContentViewer",
               "-Launcher::ClassName:Quorvex.Samples.ContentViewer", "-Launcher::MethodName:Main",
               "-Launcher::NetfxRequiredVersion:4.5.0"]
# Programs nobody here wrote: Debian's C# compiler, public static int Main(string[]) of
# Mono.CSharp.Driver, built for runtime 4 without a TargetFramework attribute; mkbundle's Main is
# not public.
DEBIAN_PROGRAM = "/usr/lib/mono/4.5/mcs.exe"
DEBIAN_PRIVATE_PROGRAM = "/usr/lib/mono/4.5/mkbundle.exe"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def put(path, data):
    with open(path, "wb") as f:
        f.write(data)


def tool(*args):
    """The tool's exit code and output lines."""
    rc, data = winerun.run(["wine", TOOL, *args], WORK, RUN_TIMEOUT)
    return rc, winerun.output_lines(data)


def stuffed_arguments(lines):
    """The stuffed arguments inspect prints, in order."""
    prefix = "Stuffed argument "
    values = [line.split(": ", 1)[1] for line in lines if line.startswith(prefix)]
    assert all(v.startswith("\u201c") and v.endswith("\u201d") for v in values), values
    return [v[1:-1] for v in values]


def assembly(name):
    return os.path.join(ASSEMBLIES, name)


class EntryTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(WORK, self.id().split(".")[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def assertRefused(self, result, message):
        rc, lines = result
        self.assertEqual(rc, 2, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("Error: "), lines)
        self.assertIn(message, lines[0])

    def sample_pack(self, *flags):
        rc, lines = tool("build", win(SAMPLE_DIR), win(self.path("sample.zip")), *flags)
        self.assertEqual(rc, 0, lines)
        return self.path("sample.zip")


class InspectEntryTests(EntryTestCase):
    def test_programs_give_their_launch_arguments(self):
        cases = [
            (assembly("Tool.exe"), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:Tool", "-Launcher::ClassName:Acme.Tools.Program",
                                    "-Launcher::MethodName:Main", "-Launcher::NetfxRequiredVersion:4.7.2"]),
            (assembly("Tool32.exe"), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:Tool32", "-Launcher::ClassName:Acme.Tools.Program",
                                      "-Launcher::MethodName:Main", "-Launcher::NetfxRequiredVersion:4.7.2"]),
            (assembly("Deep.exe"), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:Deep",
                                    "-Launcher::ClassName:Outer.Middle.Inner.Start", "-Launcher::MethodName:Main",
                                    "-Launcher::NetfxRequiredVersion:4.0.0"]),
            (assembly("Nested.exe"), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:Nested", "-Launcher::ClassName:Acme.Host+Entry",
                                      "-Launcher::MethodName:Main", "-Launcher::NetfxRequiredVersion:4.0.0", "-Launcher::NetfxClientProfile"]),
            (assembly("UInt64Entry.exe"), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:UInt64Entry",
                                           "-Launcher::ClassName:Acme.Native.Starter", "-Launcher::MethodName:Run",
                                           "-Launcher::NetfxRequiredVersion:4.0.0"]),
            (os.path.join(SAMPLE_DIR, "ContentViewer.exe"), SAMPLE_ARGS),
        ]
        for path, expected in cases:
            with self.subTest(program=os.path.basename(path)):
                rc, lines = tool("inspect", "--entry", win(path))
                self.assertEqual(rc, 0, lines)
                self.assertIn("File: " + win(path), lines)
                self.assertEqual(stuffed_arguments(lines), expected)
                self.assertIn("Stuffed command line: %d arguments" % len(expected), lines)

    def test_a_debian_program(self):
        rc, lines = tool("inspect", "--entry", win(DEBIAN_PROGRAM))
        self.assertEqual(rc, 0, lines)
        self.assertEqual(stuffed_arguments(lines), ["-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:mcs",
                                                    "-Launcher::ClassName:Mono.CSharp.Driver", "-Launcher::MethodName:Main",
                                                    "-Launcher::NetfxRequiredVersion:4.0.0"])
        self.assertIn("Parameters: string[], the product's arguments", lines)
        self.assertIn("Target framework: none, built for v4.0.30319", lines)

    def test_refusals(self):
        native = self.path("Native.exe")
        shutil.copy(LAUNCHER, native)
        text = self.path("notes.exe")
        put(text, b"MZ but nothing after it")
        renamed = self.path("Renamed.exe")
        shutil.copy(assembly("Tool.exe"), renamed)
        truncated = self.path("Tool.exe")
        put(truncated, read(assembly("Tool.exe"))[:700])
        cases = [
            (assembly("Library.dll"), "it is a library"),
            (assembly("Private.exe"), "it is not public"),
            (assembly("GlobalEntry.exe"), "outside any class"),
            (assembly("CoreApp.exe"), "not the .NET Framework"),
            (DEBIAN_PRIVATE_PROGRAM, "\u201cMakeBundle.Main\u201d cannot be called by the launcher: it is not public."),
            (native, "cannot be launched"),
            (text, "cannot be launched"),
            (truncated, "cannot be launched"),
            (renamed, "give the file its assembly's name"),
            (self.path("missing.exe"), "does not exist"),
        ]
        for path, message in cases:
            with self.subTest(program=os.path.basename(path)):
                self.assertRefused(tool("inspect", "--entry", win(path)), message)

    def test_damaged_copies_are_refused_or_read_never_crash(self):
        original = read(assembly("Tool.exe"))
        rng = random.Random(18)
        damaged = self.path("Tool.exe")
        for trial in range(24):
            data = bytearray(original)
            if trial % 3 == 0:
                data = data[:rng.randrange(64, len(data))]
            else:
                for _ in range(1 + trial % 4):
                    data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            put(damaged, bytes(data))
            with self.subTest(trial=trial):
                rc, lines = tool("inspect", "--entry", win(damaged))
                self.assertIn(rc, (0, 2), lines)
                if rc == 2:
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("Error: "), lines)
                else:
                    self.assertEqual(stuffed_arguments(lines)[0], "-Launcher::Mode:InvokeMethod")


class BrandEntryTests(EntryTestCase):
    def inspect(self, path):
        rc, lines = tool("inspect", win(path))
        self.assertEqual(rc, 0, lines)
        return lines

    def test_from_a_pack_with_further_arguments(self):
        pack = self.sample_pack()
        out = self.path("Viewer.exe")
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--content", win(pack), "--entry", "ContentViewer.exe",
                         "--args", "-Launcher::NonInteractive --print \"two words\"")
        self.assertEqual(rc, 0, lines)
        self.assertIn("The entry point is Quorvex.Samples.ContentViewer.Main of the assembly ContentViewer.", lines)
        self.assertEqual(stuffed_arguments(self.inspect(out)),
                         SAMPLE_ARGS + ["-Launcher::ExpandProductContent", "-Launcher::NonInteractive", "--print", "two words"])

    def test_beside_the_launcher(self):
        program = self.path("ContentViewer.exe")
        shutil.copy(os.path.join(SAMPLE_DIR, "ContentViewer.exe"), program)
        out = self.path("Viewer.exe")
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--entry", win(program))
        self.assertEqual(rc, 0, lines)
        self.assertEqual(stuffed_arguments(self.inspect(out)), SAMPLE_ARGS)

    def test_the_build_brands_the_sample(self):
        lines = self.inspect(SAMPLE_LAUNCHER)
        self.assertEqual(stuffed_arguments(lines), SAMPLE_ARGS + ["-Launcher::ExpandProductContent"])
        self.assertIn("Product: Content Viewer", lines)
        self.assertIn("Splash: 589 x 274 pixels", lines)
        self.assertIn("High-DPI splash: 1179 x 549 pixels", lines)
        self.assertNotIn("Icon: none", lines)
        self.assertTrue([l for l in lines if l.startswith("Content pack: ZIP") and " 4 files: 4 SaveFile" in l], lines)

    def test_refusals_write_nothing(self):
        pack = self.sample_pack()
        folder = self.path("lib")
        os.makedirs(os.path.join(folder, "lib"))
        shutil.copy(os.path.join(SAMPLE_DIR, "ContentViewer.exe"), os.path.join(folder, "lib"))
        rc, lines = tool("build", win(folder), win(self.path("nested.zip")))
        self.assertEqual(rc, 0, lines)
        rc, lines = tool("build", win(SAMPLE_DIR), win(self.path("unsaved.zip")), "--flags", "*.exe=")
        self.assertEqual(rc, 0, lines)
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        shutil.copy(os.path.join(SAMPLE_DIR, "ContentViewer.exe"), elsewhere)
        library = self.path("Library.dll")
        shutil.copy(assembly("Library.dll"), library)
        out = self.path("out.exe")
        cases = [
            (["--content", win(pack), "--entry", "ContentViewer.exe", "--args", "-Launcher::ClassName:Other"],
             "\u201c-Launcher::ClassName:Other\u201d of --args sets what --entry reads"),
            (["--content", win(pack), "--entry", "ContentViewer.exe", "--args", "/launcher::mode:InvokeMethod"],
             "sets what --entry reads"),
            (["--content", win(pack), "--entry", "ContentViewer.exe", "--args", "-Launcher::AssemblyFile:x.dll"],
             "sets what --entry reads"),
            (["--content", win(pack), "--entry", "Missing.exe"], "holds no file \u201cMissing.exe\u201d"),
            (["--content", win(pack), "--entry", "Welcome.txt"], "cannot be launched"),
            (["--content", win(self.path("nested.zip")), "--entry", "lib/ContentViewer.exe"], "lies in a folder of the content pack"),
            (["--content", win(self.path("unsaved.zip")), "--entry", "ContentViewer.exe"], "lacks the SaveFile flag"),
            (["--entry", win(os.path.join(elsewhere, "ContentViewer.exe"))], "is not in the folder of the output"),
            (["--entry", win(library)], "it is a library"),
            (["--entry", win(self.path("Missing.exe"))], "does not exist"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                self.assertRefused(tool("brand", win(LAUNCHER), win(out), *options), message)
                self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("out.exe")], "no output file")


if __name__ == "__main__":
    if not TOOL:
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"])
