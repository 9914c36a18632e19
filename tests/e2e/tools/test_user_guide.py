#!/usr/bin/env python3
"""The user guide's tables against the program: the keys the code reads, the HRESULTs it returns,
LauncherPack's exit codes and options, the messages in the sources, and the quick start run as
written.

Usage: test_user_guide.py SOURCE_DIR TOOL LAUNCHER WORK_DIR  (WINEPREFIX etc. come from wine-env.sh)
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402

SOURCE, TOOL, LAUNCHER, WORK = sys.argv[1:5] if len(sys.argv) >= 5 else [""] * 4
GUIDE = os.path.join(SOURCE, "docs", "user-guide.md")
REFERENCE = os.path.join(SOURCE, "docs", "launcherpack.md")
HRESULTS = {"S_OK": 0x00000000, "E_INVALIDARG": 0x80070057, "E_ABORT": 0x80004004, "E_FAIL": 0x80004005,
            "E_NOINTERFACE": 0x80004002}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(text, heading):
    start = text.index(heading + "\n")
    end = text.find("\n## ", start + len(heading))
    return text[start:end if end >= 0 else len(text)]


def table(text, heading):
    """The rows of the first table under the heading, as lists of cells."""
    rows = []
    for line in section(text, heading).splitlines():
        if line.startswith("|") and not set(line) <= set("|-"):
            rows.append([cell.strip() for cell in line.strip("|").split("|")])
        elif rows and not line.startswith("|"):
            break
    return rows[1:]


def sources(*folders, extensions=(".cpp", ".h", ".cs")):
    found = []
    for folder in folders:
        for path in glob.glob(os.path.join(SOURCE, folder, "**", "*"), recursive=True):
            if path.endswith(extensions):
                found.append(read(path))
    return "\n".join(found)


def run(program, *args, cwd=None):
    """Exit code and lines; the tool's output must be UTF-8, as the reference says."""
    rc, data = winerun.run(["wine", program, *args], WORK, 180, cwd=cwd)
    return rc, winerun.output_lines(data, utf8_required=program == TOOL)


class UserGuideTests(unittest.TestCase):
    def test_documented_keys_are_the_keys_the_code_reads(self):
        documented = {row[0].strip("`") for row in table(read(GUIDE), "## Command-line keys")}
        code = sources("base", "launcher", "clrhost", "managedcore")
        read_keys = set(re.findall(r'(?:ContainsKey|FindValue|given)\s*\(\s*(?:[A-Za-z_.]+\s*,\s*)?L?"([A-Za-z0-9]+)"', code))
        self.assertEqual(documented, read_keys)

    def test_empty_keys_and_required_versions_as_documented(self):
        text = section(read(GUIDE), "## Command-line keys")
        # The stuffed key and the empty one of the guide's example, and the message it names.
        example = re.search(r"`(-Launcher::AssemblyName:)` typed before a stuffed `(-Launcher::AssemblyName:[^`]+)`.*?ends with "
                            r"\"([^\"]+)\"", re.sub(r"\s+", " ", text))
        self.assertIsNotNone(example, "the guide's example of an empty key")
        empty, stuffed, message = example.groups()
        os.makedirs(WORK, exist_ok=True)
        branded = os.path.join(WORK, "StuffedAssemblyName.exe")
        if os.path.exists(branded):
            os.remove(branded)
        rc, lines = run(TOOL, "brand", LAUNCHER, branded, "--args",
                        "-Launcher::Mode:InvokeMethod %s -Launcher::ClassName:Acme.Tool.Program -Launcher::MethodName:Main" % stuffed)
        self.assertEqual(rc, 0, lines)
        rc, lines = run(branded, "-Launcher::NonInteractive", empty)
        self.assertTrue([line for line in lines if message in line], lines)
        rc, lines = run(branded, "-Launcher::NonInteractive")
        self.assertFalse([line for line in lines if message in line], "without the empty key the stuffed one counts: %s" % lines)

        # Each documented value, as the required version the launcher's download question names.
        rows = []
        for line in text.splitlines():
            if line.startswith("| `NetfxRequiredVersion` | Required"):
                rows = [line]
            elif rows and line.startswith("|"):
                rows.append(line)
            elif rows:
                break
        cases = [[cell.strip() for cell in row.strip("|").split("|")] for row in rows[2:]]
        self.assertGreaterEqual(len(cases), 4, "the guide's table of required versions")
        for value, required in cases:
            with self.subTest(value=value):
                parts = (required.split(".") + ["0"] * 4)[:4]
                rc, lines = run(LAUNCHER, "-Launcher::NonInteractive", "-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:Acme.Tool",
                                "-Launcher::ClassName:Acme.Tool.Program", "-Launcher::MethodName:Main",
                                "-Launcher::NetfxRequiredVersion:" + value.strip("`"))
                self.assertIn("\nMinimum .NET Framework version required: %s.\n" % ".".join(parts), "\n".join(lines))

    def test_documented_exit_codes_are_the_codes_the_launcher_returns(self):
        rows = table(read(GUIDE), "## Exit codes")
        documented = {row[0].strip("`"): int(row[1], 16) for row in rows}
        for name, value in documented.items():
            self.assertEqual(value, HRESULTS.get(name), "the value documented for " + name)
        code = sources("base", "launcher", "clrhost", extensions=(".cpp",))
        returned = set(re.findall(r"\breturn (S_OK|E_[A-Z]+)\b", code)) | set(re.findall(r"CannotRunTheProduct\((E_[A-Z]+)", code))
        self.assertEqual(set(documented), returned)
        # And the real launcher: no Mode is E_INVALIDARG (Wine passes the low 8 bits on).
        rc, lines = run(LAUNCHER, "-Launcher::NonInteractive")
        self.assertEqual(rc, documented["E_INVALIDARG"] & 0xFF, lines)

    def test_documented_messages_are_in_the_sources(self):
        code = sources("base", "launcher", "clrhost", "content", "netfx", "splash").replace("\\u201C", "\u201c").replace("\\u201D", "\u201d")
        # Adjacent literals are one text.
        code = re.sub(r'"\s*\n\s*L?"', "", code)
        for row in table(read(GUIDE), "## Messages"):
            message = row[0][1:-1]
            for fragment in (f for f in message.split("…") if len(f.strip(" .“”'!")) > 0):
                with self.subTest(fragment=fragment):
                    self.assertTrue(fragment in code, "no source holds the documented text \u201c%s\u201d" % fragment)

    def test_tool_exit_codes_and_options(self):
        rows = table(read(REFERENCE), "## Exit codes")
        self.assertEqual([row[0] for row in rows], ["0", "1", "2"])
        rc, usage = run(TOOL)
        self.assertEqual(rc, 2)
        exit_line = [line for line in usage if line.startswith("Exit code:")]
        self.assertEqual(len(exit_line), 1, usage)
        self.assertEqual(re.findall(r"\b(\d)\b", exit_line[0]), ["0", "1", "2"], "the codes the usage names: " + exit_line[0])
        os.makedirs(WORK, exist_ok=True)
        bad = os.path.join(WORK, "bad.zip")
        with zipfile.ZipFile(bad, "w") as z:
            z.writestr("x.(PCFAction SaveFile).txt", b"x")
        with open(bad, "r+b") as f:
            f.seek(14)
            f.write(b"\xff\xff\xff\xff")
        self.assertEqual(run(TOOL, "expand", bad, os.path.join(WORK, "out"))[0], 1)
        self.assertEqual(run(TOOL, "build")[0], 2)

        for command, heading, source in [("brand", "## brand", "Branding.cpp"), ("build", "## build", "PackBuilder.cpp")]:
            documented = {re.match(r"`(--[a-z-]+)", row[0]).group(1) for row in table(read(REFERENCE), heading)}
            accepted = set(re.findall(r'L"(--[a-z-]+)"', read(os.path.join(SOURCE, "tools", "LauncherPack", source))))
            self.assertEqual(documented, accepted, command)

    def test_quick_start_as_written(self):
        if "mingw-x64" not in LAUNCHER:
            self.skipTest("the quick start names the x86-64 build")
        lines = shell_lines("## Quick start")
        self.assertEqual(lines[0].split("#")[0].strip(), "bash build-tools/build.sh", "the quick start begins with the build")
        # The suite runs after the build: its one line is the only one not run here (build.sh of a
        # copy would build a second tree). Every other line runs as printed, set-up lines included.
        output = run_in_fresh_clone("\n".join(lines[1:]), os.path.join(WORK, "quick-start"))
        text = output.decode("utf-8", "replace")
        self.assertIn("Product: Acme Viewer", text)
        self.assertIn("Stuffed argument 3: \u201c-Launcher::ClassName:Quorvex.Samples.ContentViewer\u201d", text)
        self.assertNotIn(b"\0", output, "LauncherPack's output in a log is UTF-8, with no NULs")
        last = text.rstrip().splitlines()[-1]
        self.assertRegex(last, r"^Read Licence\.txt, Notes\.txt, Welcome\.txt; domain .*; base .*\\Acme\\Acme Viewer\\.*; "
                               r"runtime 4\.", text[-600:])

    def test_signature_values_are_the_tools(self):
        code = read(os.path.join(SOURCE, "tools", "LauncherPack", "Signature.cpp")).replace("\\u201C", "\u201c").replace("\\u201D", "\u201d")
        documented = [row[0].strip("`") for row in table(read(REFERENCE), "## inspect")]
        for value in documented:
            # The names, the algorithm and the quotes are filled in by the tool.
            for fragment in (f.strip(" ,") for f in re.split("…|SHA-256|“|”", value.removeprefix("damaged: ")) if f.strip(" ,")):
                with self.subTest(fragment=fragment):
                    self.assertIn(fragment, code, "no source holds the documented text")
        for problem in re.findall(r'Damaged\(L"([^"]+)"\)', code):
            self.assertIn("damaged: " + problem, documented)

    def test_signing_as_written(self):
        if "mingw-x64" not in LAUNCHER:
            self.skipTest("the signing section names the x86-64 build")
        folder = os.path.join(WORK, "signing")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        os.symlink(os.path.dirname(os.path.dirname(os.path.abspath(LAUNCHER))), os.path.join(folder, "build"))
        text = section(read(GUIDE), "## Signing a launcher")
        block = text.split("```sh\n")[1].split("```")[0]
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", block.replace("\\\n", " ")], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300)
        output = done.stdout.replace(b"\0", b"").decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, output)
        self.assertIn("Signature verification: ok", output)
        # The block's output mixes UTF-16 and UTF-8: inspect's line is read again on its own.
        lines = run(TOOL, "inspect", os.path.join(folder, "AcmeTool.exe"))[1]
        self.assertTrue([line for line in lines if line.startswith(
            "Signature: present, SHA-256, signed by \u201cCN=Acme Test Signing, O=Acme\u201d at ")], lines)
        # The table's commands as SIGN_COMMAND runs them: osslsigncode from @IN@ to @OUT@ for real,
        # signtool on @OUT@ alone.
        commands = {row[0]: row[1].strip("`") for row in table(text, "## Signing a launcher")}
        self.assertEqual(set(commands), {"osslsigncode", "signtool"})
        signed = os.path.join(folder, "FromTable.exe")
        argv = [a.replace("@IN@", "unsigned/AcmeTool.exe").replace("@OUT@", signed) for a in shlex.split(commands["osslsigncode"])]
        self.assertEqual(subprocess.run(argv, cwd=folder, capture_output=True, timeout=120).returncode, 0, argv)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", "acme.crt", "-in", signed], cwd=folder, capture_output=True,
                                  text=True, timeout=120)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertTrue(commands["signtool"].startswith("signtool sign ") and commands["signtool"].endswith(" @OUT@")
                        and "@IN@" not in commands["signtool"], commands["signtool"])
        # The CMake example's keywords are the function's.
        cmake = read(os.path.join(SOURCE, "cmake", "QuorvexLauncher.cmake"))
        parsed = set(re.search(r'cmake_parse_arguments\(ARG ([^)]*)\$\{ARGN\}\)', cmake, re.S).group(1).replace('"', " ").replace(";", " ").split())
        example = re.sub(r"@[A-Z]+@", "", text.split("```cmake\n")[1].split("```")[0])
        self.assertLessEqual({w for w in re.findall(r"\b([A-Z][A-Z_]+)\b", example) if not w.startswith("CMAKE")}, parsed)

    def test_native_export_as_written(self):
        if "mingw-x64" not in LAUNCHER:
            self.skipTest("the example names the x86-64 build")
        output = run_in_fresh_clone("\n".join(shell_lines("## A native DLL's export")), os.path.join(WORK, "native-export"))
        self.assertIn("Product: Acme Tool", output.decode("utf-8", "replace"))
        self.assertNotIn(b"\0", output, "LauncherPack's output in a log is UTF-8, with no NULs")
        self.assertTrue(output.decode("utf-8").rstrip().endswith("Native target ran"), output[-400:])

    def test_msbuild_as_written(self):
        if "mingw-x64" not in LAUNCHER:
            self.skipTest("the section names the x86-64 build")
        text = section(read(GUIDE), "## Building with MSBuild")
        # Each file the section shows, named in the line above its block, is written as shown.
        files = dict(re.findall(r"`(AcmeApp/[A-Za-z.]+)`:\n\n```[a-z]+\n(.*?)```", text, re.S))
        self.assertEqual(set(files), {"AcmeApp/AcmeApp.csproj", "AcmeApp/packages.config", "AcmeApp/Program.cs"})
        output = run_in_fresh_clone("\n".join(shell_lines("## Building with MSBuild")), os.path.join(WORK, "msbuild"), files)
        log = output.replace(b"\0", b"").decode("utf-8", "replace")
        self.assertIn("The product name \u201cAcme App\u201d is the program's AssemblyProduct.", log)
        self.assertRegex(log.rstrip().splitlines()[-1], r"^Acme App ran from .*\\Acme\\Acme App\\v2\.1\\ProductContentCache\\", log[-2000:])
        # The properties of the table are the ones the package's props file defines.
        documented = {row[0].strip("`") for row in table(text, "## Building with MSBuild")}
        defined = set(re.findall(r"<(Quorvex[A-Za-z]+) Condition=", read(os.path.join(SOURCE, "nuget", "build", "Quorvex.Launcher.props"))))
        self.assertEqual(documented, defined)


def shell_lines(heading):
    """The lines of the section's shell block as printed, a continued line joined, comment and
    blank lines left out."""
    block = section(read(GUIDE), heading).split("```sh\n")[1].split("```")[0]
    return [line for line in block.replace("\\\n", " ").splitlines() if line.strip() and not line.startswith("#")]


def run_in_fresh_clone(script, folder, files=None):
    """Runs script with bash -e at the top of a copy of the clone, whose build/ is the suite's own
    build folder, in an environment without the suite's Wine set-up (a user's fresh shell), with
    `files` (relative path: text) written there first; returns its output and error output,
    failing the test when it fails."""
    shutil.rmtree(folder, ignore_errors=True)
    source = os.path.abspath(SOURCE)
    shutil.copytree(source, folder, symlinks=True,
                    ignore=lambda d, names: [n for n in names if os.path.abspath(d) == source and n in ("build", ".git")])
    os.symlink(os.path.dirname(os.path.dirname(os.path.abspath(LAUNCHER))), os.path.join(folder, "build"))
    for name, text in (files or {}).items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "QUOR_"))}
    env["PATH"] = os.pathsep.join(p for p in env.get("PATH", "").split(os.pathsep)
                                  if not p.rstrip("/").endswith(os.path.join("build-tools", "wine64")))
    with open(os.path.join(folder, "quick-start-output.txt"), "w+b") as out:
        done = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder, env=env, stdout=out,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300)
        out.seek(0)
        output = out.read()
    assert done.returncode == 0, "the quick start failed (%d): %s" % (done.returncode, output.decode("utf-8", "replace"))
    return output

if __name__ == "__main__":
    if not SOURCE:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v"])
