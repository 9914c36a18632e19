#!/usr/bin/env python3
"""The NuGet package Quorvex.Launcher with Debian's nuget and xbuild: a packages.config project of
the tests' own restores it from the folder feed the build writes and builds; its branded launcher
in bin/ starts the program on the real CLR with no option typed; a build with no change leaves the
launcher untouched; a one-character change built under the same version runs the new build; Clean
removes the launcher and its pack. The project's PlatformTarget picks this build's architecture.

Usage: test_msbuild_package.py SOURCE_DIR FEED_DIR ARCH BUILD_DIR TOOL WORK_DIR CERTIFICATE KEY
(ARCH is x64 or x86; CERTIFICATE and KEY sign a launcher with osslsigncode; WINEPREFIX etc. come from wine-env.sh: LauncherPack runs there, the launcher
in the build's runtime prefix)
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
from winerun import run_into  # noqa: E402

ARGS = sys.argv[1:9] if len(sys.argv) >= 9 else [""] * 8
SOURCE, FEED, ARCH, BUILD, TOOL, WORK, CERTIFICATE, KEY = ARGS
sys.argv[1:] = sys.argv[9:]
FIXTURE = os.path.join(SOURCE, "tests", "e2e", "tools", "msbuild")
TIMEOUT = 300
ARCHITECTURE = {"x64": "x86-64", "x86": "i386"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def package_version():
    packages = glob.glob(os.path.join(FEED, "Quorvex.Launcher.*.nupkg"))
    assert len(packages) == 1, "one package in the feed %s (build-tools/build.sh makes it): %s" % (FEED, packages)
    return re.match(r"Quorvex\.Launcher\.(.+)\.nupkg$", os.path.basename(packages[0])).group(1)


def run(argv, cwd, env=None):
    """Exit code and output of a Linux program; its output goes through a file (a Wine server
    started below it would hold a pipe)."""
    out_path = os.path.join(WORK, "output-%d.txt" % os.getpid())
    with open(out_path, "w+b") as out:
        rc = run_into(argv, out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=TIMEOUT, cwd=cwd, env=env)
    return rc, read(out_path).decode("utf-8", "replace")


def launch(launcher):
    """The launcher's exit code, started in the build's runtime prefix with no option."""
    script = ('. "$1/build-tools/wine-mono-env.sh" "$2" && quor_netfx_keys >/dev/null 2>&1 && '
              'wine "$3" </dev/null >"$4" 2>/dev/null')
    out = os.path.join(WORK, "launch-%d.txt" % os.getpid())
    env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
    done = subprocess.run(["bash", "-c", script, "_", SOURCE, BUILD, launcher, out], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    return done.returncode


def inspect(path):
    rc, text = run(["wine", TOOL, "inspect", "Z:" + os.path.abspath(path)], WORK)
    assert rc == 0, text
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


def splash_bytes(path):
    """The launcher's splash image resource (RCDATA 129), read with pefile."""
    import pefile
    image = pefile.PE(path)
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == 10:
            for entry in kind.directory.entries:
                if entry.id == 129:
                    data = entry.directory.entries[0].data.struct
                    return image.get_data(data.OffsetToData, data.Size)
    return None


class PackageTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = package_version()
        cls.project = os.path.join(WORK, "project-" + ARCH)
        shutil.rmtree(cls.project, ignore_errors=True)
        os.makedirs(cls.project)
        for name in os.listdir(FIXTURE):
            with open(os.path.join(FIXTURE, name)) as f:
                text = f.read().replace("@VERSION@", cls.version)
            with open(os.path.join(cls.project, name), "w") as f:
                f.write(text)
        # nuget keeps its settings under HOME: the test's own.
        cls.env = dict(os.environ, HOME=os.path.join(WORK, "home"))
        os.makedirs(cls.env["HOME"], exist_ok=True)
        rc, text = run(["nuget", "restore", "packages.config", "-PackagesDirectory", "packages", "-Source", FEED, "-NonInteractive"],
                       cls.project, cls.env)
        assert rc == 0, text
        # The program's content cache of earlier runs, in the runtime prefix.
        for folder in glob.glob(os.path.join(BUILD, "wineprefix-mono", "drive_c", "users", "*", "*", "Local", "Temp", "Quorvex Tests")) + \
                glob.glob(os.path.join(BUILD, "wineprefix-mono", "drive_c", "users", "*", "Temp", "Quorvex Tests")):
            shutil.rmtree(folder, ignore_errors=True)

    def xbuild(self, *options):
        rc, text = run(["xbuild", "/nologo", "/v:normal", *options, "RebuildProbe.csproj"], self.project, self.env)
        self.assertEqual(rc, 0, text[-3000:])
        return text

    def path(self, *parts):
        return os.path.join(self.project, *parts)


class BuildLoopTests(PackageTestCase):
    def test_build_run_rebuild_change_clean(self):
        platform = "/p:PlatformTarget=" + ARCH
        launcher = self.path("bin", "Release", "RebuildProbeLauncher.exe")
        pack = self.path("obj", "Release", "Quorvex", "RebuildProbeLauncher.content.zip")

        self.xbuild(platform)
        values = inspect(launcher)
        self.assertEqual(values["Architecture"], ARCHITECTURE[ARCH])
        self.assertEqual((values["Product"], values["Company"], values["Version"]), ("Rebuild Probe", "Quorvex Tests", "1.4.0.0"))
        self.assertEqual(values["Stuffed argument 6"], "\u201c-Launcher::ExpandProductContent\u201d")
        self.assertTrue(os.path.exists(pack))
        self.assertEqual(launch(launcher), 41, "the branded launcher starts the program")

        before = (os.stat(launcher).st_mtime_ns, read(launcher))
        text = self.xbuild(platform)
        self.assertIn('Skipping target "QuorvexLauncher" because its outputs are up-to-date', text)
        self.assertEqual((os.stat(launcher).st_mtime_ns, read(launcher)), before, "a build with no change leaves the launcher as it was")

        program = self.path("Program.cs")
        source = read(program)
        with open(program, "wb") as f:
            f.write(source.replace(b"return 41;", b"return 42;"))
        self.xbuild(platform)
        self.assertNotEqual(read(launcher), before[1])
        self.assertEqual(inspect(launcher)["Version"], "1.4.0.0", "the same version")
        self.assertEqual(launch(launcher), 42, "the launcher of the rebuild runs the new build")

        self.xbuild(platform, "/t:Clean")
        self.assertFalse(os.path.exists(launcher))
        self.assertFalse(os.path.exists(os.path.dirname(pack)))
        self.assertFalse(os.path.exists(self.path("bin", "Release", "RebuildProbe.exe")))


class PropertyTests(PackageTestCase):
    def test_a_launcher_beside_the_program_with_given_values(self):
        if ARCH != "x64":
            self.skipTest("the default architecture, AnyCPU, is the 64-bit launcher's")
        subprocess.run(["convert", "-size", "24x24", "xc:#204080", self.path("Probe.ico")], check=True, timeout=120)
        subprocess.run(["convert", "-size", "589x274", "xc:#802040", self.path("Splash.png")], check=True, timeout=120)
        self.xbuild("/p:OutputPath=bin/Beside/", "/p:QuorvexPackOutput=false", "/p:QuorvexLauncherName=Probe",
                    "/p:QuorvexProduct=Given Product", "/p:QuorvexLauncherArguments=-Launcher::NoSplash",
                    "/p:ApplicationIcon=Probe.ico", "/p:QuorvexSplash=Splash.png")
        launcher = self.path("bin", "Beside", "Probe.exe")
        values = inspect(launcher)
        self.assertEqual(values["Icon"], "24 x 24 at 32 bits", "the project's ApplicationIcon")
        self.assertEqual(splash_bytes(launcher), read(self.path("Splash.png")))
        self.assertEqual(values["Architecture"], "x86-64")
        self.assertEqual((values["Product"], values["Company"]), ("Given Product", "Quorvex Tests"))
        self.assertEqual(values["Content pack"], "none")
        self.assertEqual(values["Stuffed argument 6"], "\u201c-Launcher::NoSplash\u201d")
        self.assertEqual(launch(launcher), 41)

    def test_a_file_that_joins_or_leaves_the_output_makes_a_new_pack(self):
        platform = "/p:PlatformTarget=" + ARCH
        launcher = self.path("bin", "Release", "RebuildProbeLauncher.exe")
        self.xbuild(platform)
        self.assertIn(" 1 files: 1 SaveFile", inspect(launcher)["Content pack"])
        extra = self.path("bin", "Release", "Notes.txt")
        with open(extra, "w") as f:
            f.write("notes")
        self.xbuild(platform)
        self.assertIn(" 2 files: 2 SaveFile", inspect(launcher)["Content pack"])
        os.remove(extra)
        self.xbuild(platform)
        self.assertIn(" 1 files: 1 SaveFile", inspect(launcher)["Content pack"], "a file that left the folder left the pack")

    def test_the_signing_command_signs_the_branded_launcher(self):
        platform = "/p:PlatformTarget=" + ARCH
        launcher = self.path("bin", "Release", "RebuildProbeLauncher.exe")
        unsigned = self.path("obj", "Release", "Quorvex", "unsigned", "RebuildProbeLauncher.exe")
        self.xbuild(platform)
        self.assertEqual(inspect(launcher)["Signature"], "none")
        signer = "osslsigncode sign -certs %s -key %s -n Probe" % (CERTIFICATE, KEY)
        commands = [
            ("from @IN@ to @OUT@", signer + " -in @IN@ -out @OUT@"),
            ("@OUT@ in place", "sh -c '%s -in @OUT@ -out @OUT@.signed && mv @OUT@.signed @OUT@'" % signer),
        ]
        for name, command in commands:
            with self.subTest(command=name):
                # The project is built already: the changed property alone makes a new launcher.
                self.xbuild(platform, "/p:QuorvexSignCommand=" + command)
                self.assertTrue(inspect(launcher)["Signature"].startswith("present, SHA-256, signed by \u201cCN=Quorvex Test Signing"))
                self.assertEqual(inspect(unsigned)["Signature"], "none", "branded under the launcher's name, then signed")


if __name__ == "__main__":
    if not SOURCE:
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"])
