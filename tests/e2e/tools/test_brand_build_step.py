#!/usr/bin/env python3
"""LauncherPack brand as a step of a build, under Wine: it replaces an existing output once the
new one is written and read back, refuses only an output that is the launcher itself (by path or
through a link), takes the product, company, version and icon from the program --entry names when
no option gives them (and says so), and refuses a program the launcher's runtime cannot load in its
process. The programs are compiled here by mcs.

Usage: test_brand_build_step.py TOOL LAUNCHER OTHER_LAUNCHER WORK_DIR
(OTHER_LAUNCHER is the other architecture's shipped launcher, or "" when there is none;
WINEPREFIX etc. come from wine-env.sh)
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
TOOL, LAUNCHER, OTHER_LAUNCHER, WORK = ARGS
sys.argv[1:] = sys.argv[5:]
RUN_TIMEOUT = 180

ATTRIBUTED = """using System.Reflection;
[assembly: AssemblyProduct("Acme Rebuild")]
[assembly: AssemblyCompany("Acme Labs")]
[assembly: AssemblyFileVersion("2.3.4.5")]
[assembly: AssemblyVersion("1.0.0.0")]
public static class Program { public static int Main(string[] args) { return 41; } }
"""
# No identity attributes at all: the assembly's name and version stand in.
BARE = """using System.Reflection;
[assembly: AssemblyVersion("3.1.0.0")]
public static class Program { public static int Main(string[] args) { return 41; } }
"""
# What Visual Studio's template writes: empty texts count as absent.
EMPTY = """using System.Reflection;
[assembly: AssemblyProduct("")]
[assembly: AssemblyCompany("")]
public static class Program { public static int Main(string[] args) { return 41; } }
"""
BAD_COMPANY = """using System.Reflection;
[assembly: AssemblyCompany("Acme Inc.")]
public static class Program { public static int Main(string[] args) { return 41; } }
"""
ANY = "public static class Program { public static int Main(string[] args) { return 41; } }\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tool(*args):
    """The tool's exit code and output lines."""
    rc, data = winerun.run(["wine", TOOL, *args], WORK, RUN_TIMEOUT)
    return rc, winerun.output_lines(data)


def values(lines, *keys):
    found = {}
    for line in lines:
        key, _, value = line.partition(": ")
        if key in keys:
            found[key] = value
    return found


def compile_program(folder, name, source, *options):
    os.makedirs(folder, exist_ok=True)
    cs = os.path.join(folder, name + ".cs")
    with open(cs, "w") as f:
        f.write(source)
    exe = os.path.join(folder, name + ".exe")
    subprocess.run(["mcs", "-sdk:4.5", "-nologo", "-target:exe", *options, "-out:" + exe, cs], check=True, capture_output=True, timeout=120)
    return exe


def make_icon(path, *sizes):
    """An .ico of solid squares of the given sizes (ImageMagick writes each at 32 bits)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    argv = ["convert"]
    for size in sizes:
        argv += ["-size", "%dx%d" % (size, size), "xc:#%02x4080" % size]
    subprocess.run(argv + [path], check=True, capture_output=True, timeout=120)
    return path


class BrandStepTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.programs = os.path.join(WORK, "programs")
        shutil.rmtree(cls.programs, ignore_errors=True)
        cls.icon = make_icon(os.path.join(cls.programs, "Program.ico"), 24, 40)
        cls.other_icon = make_icon(os.path.join(cls.programs, "Other.ico"), 20)

    def setUp(self):
        self.dir = os.path.join(WORK, self.id().split(".")[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def inspect(self, path):
        rc, lines = tool("inspect", win(path))
        self.assertEqual(rc, 0, lines)
        return lines

    def assertRefused(self, result, message):
        rc, lines = result
        self.assertEqual(rc, 2, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("Error: "), lines)
        self.assertIn(message, lines[0])


class ReplaceTests(BrandStepTestCase):
    def test_an_existing_output_is_replaced(self):
        out = self.path("Tool.exe")
        for product in ("First", "Second"):
            rc, lines = tool("brand", win(LAUNCHER), win(out), "--product", product, "--version", "1.2.0.0")
            self.assertEqual(rc, 0, lines)
            self.assertEqual(values(self.inspect(out), "Product")["Product"], product)
        self.assertEqual(os.listdir(self.dir), ["Tool.exe"], "nothing but the output is left beside it")

    def test_the_launcher_itself_is_refused_by_path_and_through_links(self):
        launcher = self.path("Launcher.exe")
        shutil.copy(LAUNCHER, launcher)
        original = read(launcher)
        os.symlink(launcher, self.path("Linked.exe"))
        os.link(launcher, self.path("Hard.exe"))
        for out in (launcher, self.path(".", "Launcher.exe"), self.path("Linked.exe"), self.path("Hard.exe")):
            with self.subTest(out=os.path.basename(out)):
                self.assertRefused(tool("brand", win(launcher), win(out), "--product", "P"), "is the launcher")
                self.assertEqual(read(launcher), original, "the launcher is untouched")
        # Upper case names the same file on Windows.
        self.assertRefused(tool("brand", win(launcher), win(self.path("LAUNCHER.EXE")), "--product", "P"), "is the launcher")
        self.assertEqual(read(launcher), original)


    def test_an_input_of_the_brand_is_refused_as_the_output(self):
        program = self.path("Program.exe")
        compile_program(self.dir, "Program", ANY)
        content = self.path("content")
        os.makedirs(content)
        shutil.copy(program, content)
        pack = self.path("content.zip")
        self.assertEqual(tool("build", win(content), win(pack))[0], 0)
        icon = make_icon(self.path("Tool.ico"), 16)
        cases = [
            (program, ["--entry", win(program)], "is the program brand reads"),
            (pack, ["--content", win(pack), "--entry", "Program.exe"], "is the content pack brand reads"),
            (icon, ["--icon", win(icon)], "is the icon brand reads"),
        ]
        for out, options, message in cases:
            with self.subTest(out=os.path.basename(out)):
                before = read(out)
                self.assertRefused(tool("brand", win(LAUNCHER), win(out), *options), message)
                self.assertEqual(read(out), before, "the input is kept")


class ProgramDefaultsTests(BrandStepTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = cls.programs
        cls.attributed = compile_program(folder, "Attributed", ATTRIBUTED, "-win32icon:" + cls.icon)
        cls.bare = compile_program(folder, "Bare", BARE)
        cls.empty = compile_program(folder, "Empty", EMPTY)
        cls.bad_company = compile_program(folder, "BadCompany", BAD_COMPANY)

    def brand_beside(self, program, *options):
        shutil.copy(program, self.dir)
        out = self.path("Launcher.exe")
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--entry", win(self.path(os.path.basename(program))), *options)
        self.assertEqual(rc, 0, lines)
        return lines, self.inspect(out)

    def test_defaults_from_the_program(self):
        launcher_icon = values(self.inspect(LAUNCHER), "Icon")["Icon"]
        program_icon = "24 x 24 at 32 bits, 40 x 40 at 32 bits"
        cases = [
            (self.attributed, {"Product": "Acme Rebuild", "Company": "Acme Labs", "Version": "2.3.4.5", "Icon": program_icon},
             ["The product name \u201cAcme Rebuild\u201d is the program's AssemblyProduct.",
              "The company name \u201cAcme Labs\u201d is the program's AssemblyCompany.",
              "The version 2.3.4.5 is the program's AssemblyFileVersion.",
              "The icon is the program's own, with 2 images: 24 x 24 at 32 bits, 40 x 40 at 32 bits."]),
            (self.bare, {"Product": "Bare", "Company": "Quorvex", "Version": "3.1.0.0", "Icon": launcher_icon},
             ["The product name \u201cBare\u201d is the program's assembly name.",
              "The program names no company (AssemblyCompany): the company name stays \u201cQuorvex\u201d.",
              "The version 3.1.0.0 is the program's assembly version.",
              "The program has no icon of its own: the launcher's icon stays."]),
            (self.empty, {"Product": "Empty", "Company": "Quorvex", "Version": "0.0.0.0", "Icon": launcher_icon},
             ["The product name \u201cEmpty\u201d is the program's assembly name."]),
        ]
        for program, expected, said in cases:
            with self.subTest(program=os.path.basename(program)):
                lines, inspected = self.brand_beside(program)
                self.assertEqual(values(inspected, *expected), expected)
                for line in said:
                    self.assertIn(line, lines)
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)

    def test_inspect_shows_what_brand_takes(self):
        for program, expected in [(self.attributed, {"AssemblyProduct": "Acme Rebuild", "AssemblyCompany": "Acme Labs",
                                                     "AssemblyFileVersion": "2.3.4.5", "Processor": "AnyCPU"}),
                                  (self.bare, {"AssemblyProduct": "none", "AssemblyCompany": "none", "AssemblyFileVersion": "none"})]:
            with self.subTest(program=os.path.basename(program)):
                rc, lines = tool("inspect", "--entry", win(program))
                self.assertEqual(rc, 0, lines)
                self.assertEqual(values(lines, *expected), expected)

    def test_options_given_win(self):
        lines, inspected = self.brand_beside(self.attributed, "--product", "Given", "--company", "Given Co", "--version", "7.0.1.0",
                                             "--icon", win(self.other_icon))
        self.assertEqual(values(inspected, "Product", "Company", "Version", "Icon"),
                         {"Product": "Given", "Company": "Given Co", "Version": "7.0.1.0", "Icon": "20 x 20 at 32 bits"})
        self.assertFalse([line for line in lines if "is the program's" in line], lines)
        # One option given, the rest from the program.
        lines, inspected = self.brand_beside(self.attributed, "--company", "Given Co")
        self.assertEqual(values(inspected, "Product", "Company", "Version"),
                         {"Product": "Acme Rebuild", "Company": "Given Co", "Version": "2.3.4.5"})

    def test_defaults_from_a_program_in_a_pack(self):
        content = self.path("content")
        os.makedirs(content)
        shutil.copy(self.attributed, content)
        pack = self.path("content.zip")
        rc, lines = tool("build", win(content), win(pack))
        self.assertEqual(rc, 0, lines)
        out = self.path("Launcher.exe")
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--content", win(pack), "--entry", "Attributed.exe")
        self.assertEqual(rc, 0, lines)
        self.assertEqual(values(self.inspect(out), "Product", "Company", "Version", "Icon"),
                         {"Product": "Acme Rebuild", "Company": "Acme Labs", "Version": "2.3.4.5",
                          "Icon": "24 x 24 at 32 bits, 40 x 40 at 32 bits"})
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("Launcher.exe") and n != "Launcher.exe"])

    def test_a_name_the_launcher_cannot_use_is_refused(self):
        shutil.copy(self.bad_company, self.dir)
        out = self.path("Launcher.exe")
        self.assertRefused(tool("brand", win(LAUNCHER), win(out), "--entry", win(self.path("BadCompany.exe"))),
                           "The program's AssemblyCompany \u201cAcme Inc.\u201d cannot be the launcher's company name")
        self.assertFalse(os.path.exists(out))
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--entry", win(self.path("BadCompany.exe")), "--company", "Acme")
        self.assertEqual(rc, 0, lines)


class ArchitectureTests(BrandStepTestCase):
    def test_the_launchers_runtime_must_load_the_program(self):
        launchers = {}
        for path in (LAUNCHER, OTHER_LAUNCHER):
            if path and os.path.exists(path):
                launchers[values(self.inspect(path), "Architecture")["Architecture"]] = path
        self.assertIn("x86-64" if "64" in os.path.basename(LAUNCHER) else "i386", launchers)
        programs = {platform: compile_program(os.path.join(self.programs, platform), "Program", ANY, "-platform:" + platform)
                    for platform in ("anycpu", "anycpu32bitpreferred", "x86", "x64")}
        shown = {"anycpu": "AnyCPU", "anycpu32bitpreferred": "AnyCPU", "x86": "x86 only", "x64": "x64 only"}
        for platform, program in programs.items():
            rc, lines = tool("inspect", "--entry", win(program))
            self.assertEqual(values(lines, "Processor"), {"Processor": shown[platform]}, platform)
        refusals = {
            ("x86", "x86-64"): "is built for 32-bit processes only (x86), which the runtime in the 64-bit launcher",
            ("x64", "i386"): "is built for 64-bit processes only (x64), which the runtime in the 32-bit launcher",
        }
        for architecture, launcher in launchers.items():
            for platform, program in programs.items():
                with self.subTest(program=platform, launcher=architecture):
                    folder = self.path(platform + "-" + architecture)
                    os.makedirs(folder)
                    shutil.copy(program, folder)
                    out = os.path.join(folder, "Launcher.exe")
                    result = tool("brand", win(launcher), win(out), "--entry", win(os.path.join(folder, "Program.exe")))
                    if (platform, architecture) in refusals:
                        self.assertRefused(result, refusals[(platform, architecture)])
                        self.assertFalse(os.path.exists(out))
                    else:
                        self.assertEqual(result[0], 0, result[1])
                        self.assertTrue(os.path.exists(out))


if __name__ == "__main__":
    if not TOOL:
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"])
