#!/usr/bin/env python3
"""LauncherPack build, brand and inspect under Wine: packs from real folders read back through the
launcher's own list and expand, branded launchers run under Wine and read back with pefile, and a
launcher made by quorvex_add_launcher holds, read back from its file, what brand writes for its values.

Usage: test_launcherpack_tools.py TOOL LAUNCHER NATIVE_TARGET PRODUCT_LAUNCHER PRODUCT_DIR WORK_DIR OTHER_BUILD_DIR PROBE
    CERTIFICATE KEY SIGNED_LAUNCHER SIGNED_IN_PLACE
(WINEPREFIX etc. come from wine-env.sh; signatures are made and checked with Debian's osslsigncode)
"""
import hashlib
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

import pefile

ARGS = sys.argv[1:13] if len(sys.argv) >= 13 else [""] * 12
TOOL, LAUNCHER, NATIVE_TARGET, PRODUCT_LAUNCHER, PRODUCT_DIR, WORK, OTHER_BUILD, PROBE, CERTIFICATE, KEY = ARGS[:10]
SIGNED_LAUNCHER, SIGNED_IN_PLACE = ARGS[10:]
RUN_TIMEOUT = 180
MIB = 1024 * 1024
# The peak resident set of a LauncherPack run on small inputs: 14 to 18 MiB here. A sampled peak of
# such a short run is no reference (the sampler may see it before it grows), so the bounds use this.
SMALL_RUN_PEAK = 64 * MIB
NEWTONSOFT = "/usr/share/nupkg/Newtonsoft.Json.6.0.8.nupkg"
RT_RCDATA, RT_ICON, RT_GROUP_ICON, RT_VERSION = 10, 3, 14, 16
IDR_PRODUCT_CONTENT, IDR_MANAGED_CORE, IDR_STUFFED_COMMAND_LINE = 666, 777, 8768
IDR_PRODUCT_VERSION_4, IDR_PRODUCT_NAME, IDR_COMPANY_NAME, IDR_IDENTITY = 8765, 8766, 8767, 8770
IDR_COMPILATION_IDENTITY_HASH, IDR_PRODUCT_VERSION_SEMANTIC = 8771, 8769
NATIVE_ARGS = ["-Launcher::NonInteractive", "-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeDynamicLibrary",
               "-Launcher::AssemblyFile:QuorNativeTarget.dll", "-Launcher::MethodName:RecordRun"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def put(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(program, *args, env=None, cwd=None, utf8_required=False):
    """A Windows program's exit code and output lines (UTF-16 from the launchers, UTF-8 from the
    tool and the system's)."""
    rc, data = winerun.run(["wine", program, *args], WORK, RUN_TIMEOUT, env=env, cwd=cwd)
    return rc, winerun.output_lines(data, utf8_required=utf8_required)


def tool(*args):
    """The tool's exit code and lines, which it writes to a file in UTF-8 without a byte-order mark."""
    return run(TOOL, *args, utf8_required=True)


def tree(folder):
    """Relative path -> bytes of every file below folder, without the marker of the pack that filled it."""
    files = {}
    for root, dirs, names in os.walk(folder):
        for n in names:
            if root == folder and n.startswith(".quorvex-pack-"):
                continue
            p = os.path.join(root, n)
            files[os.path.relpath(p, folder)] = read(p)
    return files


def write_tree(folder, files):
    for rel, data in files.items():
        p = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    return folder


def resources(path):
    """(type, name, language) -> bytes of every resource, through pefile."""
    pe = pefile.PE(path)
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                found[(t.id, n.id if n.id is not None else str(n.name), lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    pe.close()
    return found


def resource(path, type_id, name_id):
    matches = [v for (t, n, _), v in resources(path).items() if t == type_id and n == name_id]
    assert len(matches) <= 1, "one language per resource: %d" % len(matches)
    return matches[0] if matches else None


def version_strings(path):
    pe = pefile.PE(path)
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    fixed = pe.VS_FIXEDFILEINFO[0]
    ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
    pe.close()
    return strings, "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def checksum_is_right(path):
    pe = pefile.PE(path, fast_load=True)
    try:
        return pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum()
    finally:
        pe.close()


def utf16(text):
    return text.encode("utf-16-le")


def make_png(path, width, height):
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:#3060a0", "PNG32:" + path], check=True, timeout=60)
    return path


def make_flat_png(path, width, height):
    """A PNG of one colour, written row by row: small however many pixels it holds (ImageMagick's
    limits refuse to make a large one)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    deflate = zlib.compressobj(9)
    row = b"\0" + b"\x30\x60\xa0" * width
    pixels = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()
    put(path, b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
        chunk(b"IDAT", pixels) + chunk(b"IEND", b""))
    return path


def make_ico(path):
    subprocess.run(["convert", "-size", "48x48", "xc:#a03030", "-define", "icon:auto-resize=48,24", path], check=True, timeout=60)
    return path


class ToolTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(WORK, self.id().split(".")[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


class BuildTests(ToolTestCase):
    def real_folder(self):
        """A Debian NuGet package, nested folders, names outside ASCII, an empty and a large file."""
        src = self.path("src")
        write_tree(src, {
            "App.exe.config": b"<configuration/>",
            os.path.join("lib", "deep", "deeper", "data.bin"): random.Random(1).randbytes(3 * 1024 * 1024),
            os.path.join("Übersicht", "Größe.txt"): "ä ö ü ß".encode(),
            os.path.join("данные", "файл.dll"): b"cyrillic",
            os.path.join("資料", "檔案 with blanks.txt"): b"cjk",
            "emoji-\U0001F600.txt": b"outside the basic plane",
            "empty.dat": b"",
            ".hidden.cfg": b"dot first",
        })
        os.makedirs(os.path.join(src, "packages"))
        shutil.copy(NEWTONSOFT, os.path.join(src, "packages"))
        return src

    def test_round_trip_through_list_and_expand(self):
        src = self.real_folder()
        pack = self.path("pack.zip")
        rc, lines = tool("build", win(src), win(pack), "--flags", "packages/*.nupkg=SaveFile")
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines, ["Packed 9 files, %d bytes, into \u201c%s\u201d." % (sum(map(len, tree(src).values())), win(pack))])

        rc, listed = tool("list", win(pack))
        self.assertEqual(rc, 0, listed)
        rows = [line.split("\t") for line in listed[1:]]
        expected = sorted(rel.replace(os.sep, "/") for rel in tree(src))
        self.assertEqual([r[3].replace("\\", "/") for r in rows], expected, "sorted entries decode to the file names")
        self.assertEqual({r[2] for r in rows}, {"SaveFile"})
        self.assertIn("packages/Newtonsoft.Json.6.0.8.(PCFAction SaveFile).nupkg", [r[4] for r in rows])
        self.assertIn("emoji-\U0001F600.(PCFAction SaveFile).txt", [r[4] for r in rows])

        out = self.path("out")
        rc, lines = tool("expand", win(pack), win(out))
        self.assertEqual((rc, lines), (0, []))
        self.assertEqual(tree(out), tree(src), "expand gives back the folder exactly")

        # Other readers see the same names: the UTF-8 flag is set and Info-ZIP's test passes.
        with zipfile.ZipFile(pack) as z:
            self.assertTrue(all(i.flag_bits & 0x800 for i in z.infolist()))
            self.assertIn("Übersicht/Größe.(PCFAction SaveFile).txt", z.namelist())
        test = subprocess.run(["unzip", "-tq", pack], capture_output=True, text=True, timeout=60)
        self.assertEqual(test.returncode, 0, test.stdout + test.stderr)

    def test_partial_packs_of_ended_builds_are_removed_by_the_next(self):
        """A build ended by a signal leaves its PACK.N.partial (N its process id); the next build of that
        pack removes it, and one of a process id that runs no more."""
        src = write_tree(self.path("src"), {"f%d.bin" % i: random.Random(i).randbytes(8 * 1024 * 1024) for i in range(8)})
        pack = self.path("pack.zip")
        with open(self.path("build.txt"), "wb") as out:
            build = subprocess.Popen(["wine", TOOL, "build", win(src), win(pack)], stdout=out, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
        partials = []
        deadline = time.monotonic() + RUN_TIMEOUT
        while build.poll() is None and not partials and time.monotonic() < deadline:
            partials = [n for n in os.listdir(self.dir) if n.endswith(".partial")]
            time.sleep(0.01)
        build.kill()
        build.wait(60)
        if not partials:
            self.skipTest("the build ended before its partial pack was seen")
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".partial")], partials, "the ended build left its file")
        # Wine's process ids are multiples of 4: no process has this one.
        write_tree(self.dir, {"pack.zip.99999.partial": b"left by another build"})
        self.assertEqual(tool("build", win(src), win(pack))[0], 0)
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".partial")], [])
        with zipfile.ZipFile(pack) as z:
            self.assertEqual(len(z.namelist()), 8)

    def test_same_folder_gives_the_same_bytes(self):
        src = self.real_folder()
        first, second = self.path("first.zip"), self.path("second.zip")
        self.assertEqual(tool("build", win(src), win(first))[0], 0)
        # Another place, other times, files created in another order.
        copy = self.path("copy")
        for rel, data in sorted(tree(src).items(), reverse=True):
            write_tree(copy, {rel: data})
        for rel in tree(copy):
            os.utime(os.path.join(copy, rel), (1e9, 1e9))
        self.assertEqual(tool("build", win(copy), win(second))[0], 0)
        self.assertEqual(hashlib.sha256(read(first)).hexdigest(),
                         hashlib.sha256(read(second)).hexdigest())
        # The other architecture's tool writes the same bytes, where this machine can run it (a
        # kernel without 32-bit programs runs only this, the x86-64, build).
        other_tool = os.path.join(OTHER_BUILD, "LauncherPack.exe")
        if os.path.exists(other_tool) and os.environ.get("QUOR_RUNS_I386") != "0":
            third = self.path("third.zip")
            self.assertEqual(run(other_tool, "build", win(src), win(third))[0], 0)
            self.assertEqual(read(third), read(first), "the pack of " + other_tool)

    def test_flags_from_defaults_and_rules(self):
        src = write_tree(self.path("src"), {
            "Readme.txt": b"r",
            os.path.join("Gallery", "a.png"): b"g",
            os.path.join("Gallery", "sub", "b.png"): b"deep",
            os.path.join("docs", "notes.md"): b"n",
            os.path.join("docs", "LICENSE"): b"no dot, no flags",
        })
        shutil.copy(NEWTONSOFT, src)
        pack = self.path("pack.zip")
        rc, lines = tool("build", win(src), win(pack), "--flags", "Gallery/*=SaveFile,Gallery", "--flags", "docs/**=")
        self.assertEqual(rc, 0, lines)
        rc, listed = tool("list", win(pack))
        flags = {r.split("\t")[3]: r.split("\t")[2] for r in listed[1:]}
        self.assertEqual(flags, {
            "Gallery\\a.png": "SaveFile Gallery",
            "Gallery\\sub\\b.png": "SaveFile",
            "Newtonsoft.Json.6.0.8.nupkg": "ExpandNuget",
            "Readme.txt": "SaveFile",
            "docs\\LICENSE": "-",
            "docs\\notes.md": "-",
        })
        out = self.path("out")
        self.assertEqual(tool("expand", win(pack), win(out)), (0, []))
        written = tree(out)
        self.assertIn(os.path.join("Gallery", "a.png"), written)
        self.assertNotIn(os.path.join("docs", "notes.md"), written)
        self.assertNotIn("Newtonsoft.Json.6.0.8.nupkg", written, "a package is expanded, not saved")
        self.assertTrue(any(rel.endswith("Newtonsoft.Json.dll") for rel in written), sorted(written))

    def test_names_the_launcher_would_refuse(self):
        long_name = "n" * 120
        cases = [
            ({"CON.txt": b"x"}, "The file \u201cCON.txt\u201d has a name the launcher refuses"),
            # A Unix name may hold what Windows reads as a separator.
            ({"back\\slash.txt": b"x"}, "The file \u201cback\\slash.txt\u201d has a name the launcher refuses"),
            ({"a/trailing.": b"x"}, "The file \u201ca/trailing.\u201d has a name the launcher refuses"),
            ({"Lib/A.dll": b"1", "lib/a.DLL": b"2"}, "differ only in letter case"),
            ({"LICENSE": b"x"}, "The file \u201cLICENSE\u201d can't carry expansion flags"),
            ({"x.(PCFAction SaveFile).txt": b"x"}, "has \u201c.(PCFAction\u201d in its name"),
            ({"%s/%s.txt" % (long_name, long_name): b"x"}, "has a path too long for the launcher"),
        ]
        for files, message in cases:
            with self.subTest(files=sorted(files)):
                src = self.path("case")
                shutil.rmtree(src, ignore_errors=True)
                write_tree(src, {k.replace("/", os.sep): v for k, v in files.items()})
                write_tree(src, {"fine.txt": b"fine"})
                pack = self.path("refused.zip")
                rc, lines = tool("build", win(src), win(pack))
                self.assertEqual(rc, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("Error: ") and message in lines[0], lines)
                self.assertEqual(sorted(os.listdir(self.dir)), ["case"], "nothing is written")

    def test_links_out_of_the_folder_and_bad_command_lines(self):
        src = write_tree(self.path("src"), {"a.txt": b"a"})
        os.symlink("/etc/hostname", os.path.join(src, "outside.txt"))
        rc, lines = tool("build", win(src), win(self.path("p.zip")))
        self.assertEqual(rc, 2)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("The file \u201coutside.txt\u201d is a link to", lines[0])
        os.remove(os.path.join(src, "outside.txt"))
        empty = self.path("empty")
        os.makedirs(empty)
        # Another way to the same folder: a link to it.
        os.symlink(src, self.path("inlink"))
        for args, message in [
            (["build", win(self.path("missing")), win(self.path("p.zip"))], "does not exist"),
            (["build", win(empty), win(self.path("p.zip"))], "holds no files"),
            (["build", win(src), win(os.path.join(src, "p.zip"))], "would be inside the folder it is made from"),
            (["build", win(src), win(self.path("inlink", "p.zip"))], "would be inside the folder it is made from"),
            (["build", win(src), win(self.path("p.zip")), "--level", "10"], "is not one of 0 to 9"),
            (["build", win(src), win(self.path("p.zip")), "--flags", "*=savefile"], "names the unknown flag \u201csavefile\u201d"),
            (["build", win(src), win(self.path("p.zip")), "--flags", "nothing"], "is not of the form PATTERN=Flag,Flag"),
            (["build", win(src)], "takes a folder and a pack file"),
        ]:
            with self.subTest(args=args[3:] or args):
                rc, lines = tool(*args)
                self.assertEqual(rc, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(self.path("p.zip")) or os.path.exists(os.path.join(src, "p.zip")))


    def test_what_is_not_a_regular_file_is_refused(self):
        """Wine lists a FIFO and a socket as files of size 0; packed, a FIFO read as an empty file."""
        src = write_tree(self.path("src"), {"a.txt": b"a"})
        os.makedirs(os.path.join(src, "sub"))
        os.mkfifo(os.path.join(src, "sub", "pipe.txt"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        # A socket's path has room for 107 bytes: it is bound from inside the folder.
        here = os.getcwd()
        os.chdir(src)
        try:
            listening.bind("socket.txt")
        finally:
            os.chdir(here)
        rc, lines = tool("build", win(src), win(self.path("p.zip")))
        self.assertEqual(rc, 2, lines)
        self.assertEqual(lines, ["Error: The file \u201c%s\u201d is not a regular file but a pipe, a socket or a device: a pack holds only "
                                 "regular files." % name for name in ["socket.txt", "sub/pipe.txt"]])
        self.assertFalse(os.path.exists(self.path("p.zip")))

    def test_a_pack_past_4_gib_is_refused_before_it_is_written(self):
        """Stored, three sparse files of 1.5 GiB make a pack past 4 GiB: the sizes tell it at once."""
        src = self.path("big")
        os.makedirs(src)
        for i in range(3):
            with open(os.path.join(src, "part%d.bin" % i), "wb") as f:
                f.truncate(1536 << 20)
        pack = self.path("big.zip")
        rc, lines = tool("build", win(src), win(pack), "--level", "0")
        self.assertEqual(rc, 2, lines)
        self.assertEqual(lines, ["Error: The pack \u201c%s\u201d would be larger than 4 GiB, more than a product content pack can be."
                                 % win(pack)])
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("big.zip")], [], "no pack and no partial file")

    def test_a_full_disk_is_named(self):
        """A 256 KiB file system of its own: build and brand say the disk is full and leave no file."""
        full = self.path("full")
        os.makedirs(full)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", full],
                                               capture_output=True).returncode != 0:
            self.skipTest("a small file system needs root's mount")
        self.addCleanup(subprocess.run, ["umount", full])
        src = write_tree(self.path("src"), {"noise.bin": random.Random(3).randbytes(1 << 20)})
        rc, lines = tool("build", win(src), win(os.path.join(full, "p.zip")))
        self.assertEqual(rc, 1, lines)
        self.assertEqual(lines, ["Error: Could not write the pack file \u201c%s\u201d. Disk full. (112)" % win(os.path.join(full, "p.zip"))])
        self.assertEqual(os.listdir(full), [])
        rc, lines = tool("brand", win(LAUNCHER), win(os.path.join(full, "out.exe")), "--product", "P")
        self.assertEqual(rc, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("Error: Could not write \u201c") and lines[0].endswith(". Disk full. (112)"), lines)
        self.assertEqual(os.listdir(full), [])

    def test_the_summary_counts_the_bytes_packed(self):
        """/proc/version lists as 0 bytes and reads as its text: bound onto a file, the listing is wrong."""
        src = write_tree(self.path("src"), {"a.txt": b"abc", "version.txt": b""})
        listed = os.path.join(src, "version.txt")
        if os.geteuid() != 0 or subprocess.run(["mount", "--bind", "/proc/version", listed], capture_output=True).returncode != 0:
            self.skipTest("binding a file onto another needs root's mount")
        self.addCleanup(subprocess.run, ["umount", listed])
        self.assertEqual(os.stat(listed).st_size, 0)
        pack = self.path("p.zip")
        rc, lines = tool("build", win(src), win(pack))
        self.assertEqual(rc, 0, lines)
        with zipfile.ZipFile(pack) as z:
            packed = sum(i.file_size for i in z.infolist())
        self.assertGreater(packed, 3)
        self.assertEqual(lines, ["Packed 2 files, %d bytes, into \u201c%s\u201d." % (packed, win(pack))])

    def test_files_up_to_2_gib_pack_in_bounded_memory(self):
        """Sparse files cost no disk; an i386 tool that held each file whole ran out of memory."""
        gib2 = 0x7FFFFFFF
        for name, sizes in [("one just below 2 GiB", [gib2]), ("six of 350 MB", [350 * 1000 * 1000] * 6)]:
            with self.subTest(name):
                src = self.path("big")
                shutil.rmtree(src, ignore_errors=True)
                os.makedirs(src)
                for i, size in enumerate(sizes):
                    with open(os.path.join(src, "huge%d.bin" % i), "wb") as f:
                        f.truncate(size)
                pack = self.path("big.zip")
                rc, lines = tool("build", win(src), win(pack))
                self.assertEqual(rc, 0, lines)
                self.assertEqual(lines, ["Packed %d files, %d bytes, into \u201c%s\u201d." % (len(sizes), sum(sizes), win(pack))])
                with zipfile.ZipFile(pack) as z:
                    self.assertEqual([(i.filename, i.file_size, i.compress_type) for i in z.infolist()],
                                     [("huge%d.(PCFAction SaveFile).bin" % i, size, zipfile.ZIP_DEFLATED) for i, size in enumerate(sizes)])
                    self.assertIsNone(z.testzip(), "every CRC agrees")
                os.remove(pack)
                shutil.rmtree(src)

    def test_entries_deflate_does_not_shrink_are_stored_at_every_size(self):
        # Sizes around the chunk read at a time and the largest entry held in memory: held whole,
        # read again from the file, and deflated into the pack as it is written.
        rng = random.Random(7)
        chunk, held = 1 << 20, 16 << 20
        files = {}
        for size in [100, chunk, chunk + 1, 3 * chunk, held, held + 1, 20 * chunk]:
            files["random-%d.bin" % size] = rng.randbytes(size)
            files["text-%d.txt" % size] = (b"a line of a repetitive product file\n" * (size // 36 + 1))[:size]
        src = write_tree(self.path("src"), files)
        for level in ["6", "0"]:
            with self.subTest(level=level):
                pack = self.path("pack%s.zip" % level)
                rc, lines = tool("build", win(src), win(pack), "--level", level)
                self.assertEqual(rc, 0, lines)
                with zipfile.ZipFile(pack) as z:
                    for info in z.infolist():
                        name = info.filename.replace(".(PCFAction SaveFile)", "")
                        deflates = level != "0" and name.startswith("text-")
                        self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED if deflates else zipfile.ZIP_STORED, name)
                        self.assertEqual(z.read(info), files[name], name)
                test = subprocess.run(["unzip", "-tq", pack], capture_output=True, text=True, timeout=120)
                self.assertEqual(test.returncode, 0, test.stdout + test.stderr)
                out = self.path("out" + level)
                rc, lines = tool("expand", win(pack), win(out))
                self.assertEqual((rc, lines), (0, []))
                self.assertEqual(tree(out), files, "the launcher's reader gives back every file")
        shutil.rmtree(self.dir)  # about 200 MB the machine's other suites can use


class BrandTests(ToolTestCase):
    def brand(self, out, *options, launcher=LAUNCHER):
        return tool("brand", win(launcher), win(out), *options)

    def product_pack(self):
        pack = self.path("content.zip")
        rc, lines = tool("build", win(PRODUCT_DIR), win(pack), "--flags", "Gallery/*=Gallery")
        self.assertEqual(rc, 0, lines)
        return pack

    def test_branded_native_launcher_runs_with_its_names_and_stuffed_command_line(self):
        out = self.path("AcmeTool.exe")
        splash, high = make_png(self.path("splash.png"), 589, 274), make_png(self.path("high.png"), 1179, 549)
        icon = make_ico(self.path("app.ico"))
        # The empty first argument makes the resource start with two zero bytes.
        stuffed = '"" ' + " ".join(NATIVE_ARGS)
        rc, lines = self.brand(out, "--product", "Acme Tool", "--company", "Ácme Labs", "--version", "3.2.1.7",
                               "--args", stuffed, "--content", win(self.product_pack()), "--splash", win(splash),
                               "--splash-high-dpi", win(high), "--icon", win(icon), "--no-managed-core")
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines[0], "Branded \u201c%s\u201d: Ácme Labs Acme Tool 3.2.1.7." % win(out))
        self.assertFalse([line for line in lines if "signature" in line], "an unsigned input has no signature to remove")
        self.assertTrue(checksum_is_right(out), "the PE checksum of what brand writes")

        # Read back by an independent PE reader.
        strings, fixed = version_strings(out)
        self.assertEqual(fixed, "3.2.1.7")
        self.assertEqual({k: strings[k] for k in ("FileVersion", "ProductVersion", "ProductName", "CompanyName", "OriginalFilename")},
                         {"FileVersion": "3.2.1.7", "ProductVersion": "3.2.1", "ProductName": "Acme Tool",
                          "CompanyName": "Ácme Labs", "OriginalFilename": "AcmeTool.exe"})
        self.assertEqual(resource(out, RT_RCDATA, IDR_PRODUCT_NAME), utf16("Acme Tool"))
        self.assertEqual(resource(out, RT_RCDATA, IDR_COMPANY_NAME), utf16("Ácme Labs"))
        self.assertEqual(resource(out, RT_RCDATA, IDR_PRODUCT_VERSION_4), utf16("3.2.1.7"))
        self.assertEqual(resource(out, RT_RCDATA, IDR_STUFFED_COMMAND_LINE), b"".join(utf16(a) + b"\0\0" for a in [""] + NATIVE_ARGS))
        self.assertEqual(resource(out, RT_RCDATA, IDR_PRODUCT_CONTENT), read(self.path("content.zip")))
        self.assertEqual(resource(out, RT_RCDATA, 129), read(splash))
        self.assertIsNone(resource(out, RT_RCDATA, IDR_MANAGED_CORE))
        self.assertEqual(resource(out, RT_RCDATA, IDR_IDENTITY),
                         hashlib.sha256(("Ácme Labs Acme Tool 3.2.1 %s build identity" % self.arch()).encode()).digest())
        icons = [n for (t, n, _) in resources(out) if t == RT_ICON]
        self.assertEqual(len(icons), 2, "the whole icon group is replaced: %s" % icons)

        rc, shown = tool("inspect", win(out))
        self.assertEqual(rc, 0, shown)
        for line in ["Product: Acme Tool", "Company: Ácme Labs", "Version: 3.2.1.7", "Managed core: none",
                     "Stuffed command line: 6 arguments", "Stuffed argument 1: \u201c\u201d",
                     "Content pack: ZIP, %d bytes, 3 files: 2 SaveFile, 0 ExpandNuget, 1 Gallery, 0 without flags"
                     % os.path.getsize(self.path("content.zip")),
                     "Splash: 589 x 274 pixels", "High-DPI splash: 1179 x 549 pixels",
                     "Native content folder: %TEMP%\\Ácme Labs\\Acme Tool\\v3.2.1.7\\ProductContentCache"]:
            self.assertIn(line, shown)

        # The launcher runs non-interactively from its stuffed command line and calls the native target.
        shutil.copy(NATIVE_TARGET, self.dir)
        record = self.path("record.txt")
        env = dict(os.environ, QUOR_NATIVE_TARGET_RECORD=win(record))
        rc, lines = run(out, env=env, cwd=self.dir)
        self.assertEqual(rc, 0, lines)
        self.assertEqual(read(record), b"RecordRun\r\n")
        # Its messages carry the new names; a process argument comes before the stuffed ones and wins.
        rc, lines = run(out, "-Launcher::MethodName:NoSuchExport", env=env, cwd=self.dir)
        self.assertNotEqual(rc, 0)
        self.assertTrue(lines and lines[0].startswith("Error: Ácme Labs Acme Tool could not start.\n"), lines)
        self.assertIn("NoSuchExport", "\n".join(lines))

    def test_branded_pack_expands_into_the_product_folder_once(self):
        # The probe is the launcher's resources around an entry that only expands the content,
        # with the launcher's own environment and ExpandIfNeeded.
        probe = self.path("Probe.exe")
        rc, lines = self.brand(probe, "--product", "Acme Tool", "--company", "Ácme Labs", "--version", "3.2.1.7",
                               "--content", win(self.product_pack()), launcher=PROBE)
        self.assertEqual(rc, 0, lines)
        temp = self.path("temp")
        os.makedirs(temp)
        env = dict(os.environ, QUOR_PROBE_TEMP=win(temp))
        folder = os.path.join(temp, "Ácme Labs", "Acme Tool", "v3.2.1.7", "ProductContentCache")
        rc, lines = run(probe, "-Launcher::NonInteractive", env=env)
        self.assertEqual((rc, lines), (0, ["Content folder: " + win(folder)]))
        self.assertEqual(sorted(os.listdir(temp)), ["Ácme Labs"], "nothing else under TEMP")
        expected = {rel: read(os.path.join(PRODUCT_DIR, rel)) for rel in ("Readme.txt", os.path.join("Plugins", "Tool.dll"))}
        self.assertEqual(tree(folder), expected, "SaveFile entries are written, the Gallery entry is not")
        stamps = {rel: os.stat(os.path.join(folder, rel)).st_mtime_ns for rel in expected}
        rc, lines = run(probe, "-Launcher::NonInteractive", env=env)
        self.assertEqual((rc, lines), (0, ["Content folder: " + win(folder)]))
        self.assertEqual({rel: os.stat(os.path.join(folder, rel)).st_mtime_ns for rel in expected}, stamps,
                         "the second start writes nothing")
        self.assertEqual(tree(folder), expected)

    def test_pack_paths_are_checked_in_the_launchers_own_folder(self):
        # Long names make long content folders; the managed core's (two version parts and the
        # identity folder) is the longer one.
        company, product = "C" * 60, "P" * 60
        names = ["--company", company, "--product", product, "--version", "1.2.3.4"]
        checked = "The content pack expands without a report at the length of the launcher's content folder on this machine, \u201c%s\u201d."

        def pack_with(rel):
            src = self.path("src-%d" % len(rel))
            write_tree(src, {rel.replace("\\", os.sep): b"content"})
            pack = self.path("pack-%d.zip" % len(rel))
            self.assertEqual(tool("build", win(src), win(pack))[0], 0)
            return pack

        def rel_of(length):
            # Folders of 50 characters, then a file name long enough to be the longest staged path.
            parts = []
            while length - sum(len(p) + 1 for p in parts) > 100:
                parts.append("d" * 50)
            rest = length - sum(len(p) + 1 for p in parts)
            return "\\".join(parts + ["f" * (rest - 4) + ".txt"])

        small = pack_with("small.txt")
        folders = {}
        for road, options in [("native", ["--no-managed-core"]), ("managed", [])]:
            rc, lines = self.brand(self.path("Small-%s.exe" % road), *names, "--content", win(small), *options)
            self.assertEqual(rc, 0, lines)
            found = [re.fullmatch(re.escape(checked).replace("%s", "(.*)"), line) for line in lines]
            folders[road] = [m.group(1) for m in found if m][0]
        temp = folders["native"][:-len("%s\\%s\\v1.2.3.4\\ProductContentCache" % (company, product))]
        self.assertEqual(folders["native"], temp + "%s\\%s\\v1.2.3.4\\ProductContentCache" % (company, product))
        self.assertRegex(folders["managed"], "^" + re.escape(temp + "%s\\%s\\v1.2\\ProductContentCache\\" % (company, product)) + "[0-9A-F]{16}$")

        native_fits = rel_of(259 - len(folders["native"]) - 1)
        managed_fits = rel_of(259 - len(folders["managed"]) - 1)
        too_long = "The product content path \u201c%s\\%s\u201d is too long: expanding it needs a path of %d characters, and at most 259 can be used."
        cases = [
            # road, path in the pack, refused with the launcher's own path and length
            ("native", native_fits, None),
            ("native", native_fits + "x", (folders["native"], 260)),
            ("managed", managed_fits, None),
            ("managed", native_fits, (folders["managed"], len(folders["managed"]) + 1 + len(native_fits))),
            # The case of the report: a path of 179 characters.
            ("native", rel_of(179), (folders["native"], len(folders["native"]) + 180)),
        ]
        for road, rel, refused in cases:
            with self.subTest(road=road, length=len(rel)):
                pack = pack_with(rel)
                out = self.path("Out-%s-%d.exe" % (road, len(rel)))
                rc, lines = self.brand(out, *names, "--content", win(pack), *(["--no-managed-core"] if road == "native" else []))
                if refused is None:
                    self.assertEqual(rc, 0, lines)
                    self.assertIn(checked % folders[road], lines)
                else:
                    self.assertEqual(rc, 2, lines)
                    self.assertEqual(lines, ["Error: The content pack \u201c%s\u201d is not linked in: the launcher's expansion reports \u201c%s\u201d."
                                             % (win(pack), too_long % (refused[0], rel, refused[1]))])
                    self.assertFalse(os.path.exists(out))

        # What brand takes, the native expansion writes: the probe expands it into this TEMP folder.
        probe = self.path("Probe.exe")
        rc, lines = self.brand(probe, *names, "--content", win(pack_with(native_fits)), launcher=PROBE)
        self.assertEqual(rc, 0, lines)
        unix_temp = os.path.join(os.environ["WINEPREFIX"], "drive_c", *temp[len("C:\\"):].rstrip("\\").split("\\"))
        shutil.rmtree(os.path.join(unix_temp, company), ignore_errors=True)
        try:
            rc, lines = run(probe, "-Launcher::NonInteractive")
            self.assertEqual((rc, lines), (0, ["Content folder: " + folders["native"]]))
            written = os.path.join(unix_temp, company, product, "v1.2.3.4", "ProductContentCache", *native_fits.split("\\"))
            self.assertEqual(read(written), b"content")
        finally:
            shutil.rmtree(os.path.join(unix_temp, company), ignore_errors=True)

    def test_nuget_entries_with_the_managed_core_get_a_note(self):
        if resource(LAUNCHER, RT_RCDATA, IDR_MANAGED_CORE) is None:
            self.skipTest("this build has no managed core")
        src = self.path("src")
        os.makedirs(src)
        shutil.copy(NEWTONSOFT, src)
        pack = self.path("nuget.zip")
        self.assertEqual(tool("build", win(src), win(pack))[0], 0)
        note = ("Note: the pack has ExpandNuget entries, which the managed core does not expand; only the launcher's own "
                "expansion (--no-managed-core, or a runtime below 4.5) writes their files.")
        rc, lines = self.brand(self.path("With.exe"), "--content", win(pack))
        self.assertEqual(rc, 0, lines)
        self.assertIn(note, lines)
        rc, lines = self.brand(self.path("Without.exe"), "--content", win(pack), "--no-managed-core")
        self.assertEqual(rc, 0, lines)
        self.assertNotIn(note, lines)

    def arch(self):
        return "x64" if pefile.PE(LAUNCHER, fast_load=True).FILE_HEADER.Machine == 0x8664 else "x86"

    def test_shipped_values_give_the_shipped_resources(self):
        out = self.path(os.path.basename(LAUNCHER))
        rc, lines = self.brand(out, "--product", "StavrikTestRunner", "--company", "Quorvex", "--version", "1.0.0.0")
        self.assertEqual(rc, 0, lines)
        self.assertEqual(resources(out), resources(LAUNCHER), "brand writes the bytes the build writes")

    def test_build_launcher_holds_what_brand_writes(self):
        # quorvex_add_launcher's values, each read back from its file: brand's texts, identity and
        # version block for them, the stuffed command line, the folder's pack, and the script's others.
        built = resources(PRODUCT_LAUNCHER)
        shipped = resources(LAUNCHER)
        by_id = {(t, n): v for (t, n, _), v in built.items()}
        pack = self.product_pack()
        expected = {
            (RT_RCDATA, IDR_PRODUCT_NAME): utf16("Acme Tool"),
            (RT_RCDATA, IDR_COMPANY_NAME): utf16("Ácme Labs"),
            (RT_RCDATA, IDR_PRODUCT_VERSION_4): utf16("3.2.1.0"),
            (RT_RCDATA, IDR_PRODUCT_VERSION_SEMANTIC): utf16("3.2.1"),
            (RT_RCDATA, IDR_IDENTITY): hashlib.sha256(("Ácme Labs Acme Tool 3.2.1 %s build identity" % self.arch()).encode()).digest(),
            (RT_RCDATA, IDR_STUFFED_COMMAND_LINE): b"".join(utf16(a) + b"\0\0" for a in NATIVE_ARGS),
            (RT_RCDATA, IDR_PRODUCT_CONTENT): read(pack),
        }
        for key, value in expected.items():
            self.assertEqual(by_id.get(key), value, "resource %s" % (key,))
        self.assertNotIn((RT_RCDATA, IDR_MANAGED_CORE), by_id, "NO_MANAGED_CORE")
        strings, fixed = version_strings(PRODUCT_LAUNCHER)
        self.assertEqual(fixed, "3.2.1.0")
        description = "Acme Tool launcher (%s)" % ("x86-64" if self.arch() == "x64" else "i386")
        self.assertEqual(strings, {"CompanyName": "Ácme Labs", "FileDescription": description, "FileVersion": "3.2.1.0",
                                   "InternalName": "Acme Tool", "OriginalFilename": os.path.basename(PRODUCT_LAUNCHER),
                                   "ProductName": "Acme Tool", "ProductVersion": "3.2.1"})
        # Every other resource is the shipped launcher's: images, icon, manifest, compilation identity.
        changed = set(expected) | {(RT_RCDATA, IDR_MANAGED_CORE), (RT_VERSION, 1)}
        others = {key: value for key, value in built.items() if key[:2] not in changed}
        self.assertEqual(others, {key: value for key, value in shipped.items() if key[:2] not in changed})
        # And it runs: the stuffed command line calls the native target.
        folder = self.path("built")
        os.makedirs(folder)
        shutil.copy(PRODUCT_LAUNCHER, folder)
        shutil.copy(NATIVE_TARGET, folder)
        record = os.path.join(folder, "record.txt")
        rc, lines = run(os.path.join(folder, os.path.basename(PRODUCT_LAUNCHER)), cwd=folder,
                        env=dict(os.environ, QUOR_NATIVE_TARGET_RECORD=win(record)))
        self.assertEqual(rc, 0, lines)
        self.assertTrue(os.path.exists(record))

    def test_the_other_architecture(self):
        other = os.path.join(OTHER_BUILD, "StavrikTestRunner32.exe" if "64" in os.path.basename(LAUNCHER) else "StavrikTestRunner64.exe")
        if not os.path.exists(other):
            self.skipTest("no launcher of the other architecture at " + other)
        out = self.path("Other.exe")
        rc, lines = self.brand(out, "--product", "Cross", "--company", "Quorvex", "--version", "2.0", launcher=other)
        self.assertEqual(rc, 0, lines)
        self.assertEqual(pefile.PE(out, fast_load=True).FILE_HEADER.Machine, pefile.PE(other, fast_load=True).FILE_HEADER.Machine)
        strings, fixed = version_strings(out)
        self.assertEqual((fixed, strings["ProductName"]), ("2.0.0.0", "Cross"))
        rc, shown = tool("inspect", win(out))
        self.assertIn("Architecture: " + ("i386" if other.endswith("32.exe") else "x86-64"), shown)

    def test_damaged_launchers_are_refused_by_brand_and_inspect(self):
        pe = pefile.PE(LAUNCHER)
        directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]].get_file_offset()
        splash = [lang.data.struct for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == RT_RCDATA
                  for n in t.directory.entries if n.id == 129 for lang in n.directory.entries]
        self.assertEqual(len(splash), 1)
        splash_entry = splash[0].get_file_offset()
        languages = [lang.id for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == RT_RCDATA
                     for n in t.directory.entries if n.id == 129 for lang in n.directory.entries]
        pe.close()
        machine = pe.DOS_HEADER.e_lfanew + 4
        unreadable = "The resource (type 10, name 129, language %d) of \u201c%%s\u201d can't be read" % languages[0]
        arm64 = "The file \u201c%s\u201d is a Windows executable for ARM64; the launchers LauncherPack reads are made for x86-64 or i386."
        too_large = "The file \u201c%s\u201d is 2306867200 bytes, more than the 2 GiB LauncherPack reads of an executable."
        cases = [
            # The resource directory's address far outside the image.
            ("directory outside", directory, struct.pack("<I", 0x7FFF0000), "is not a launcher", "is not a Windows executable."),
            # IDB_SPLASH's data entry: an offset or a size that leads past the end of the file.
            ("huge splash size", splash_entry + 4, struct.pack("<I", 0x7FFFFF00), unreadable, unreadable),
            ("splash offset outside", splash_entry, struct.pack("<I", 0x7FFF0000), unreadable, unreadable),
            # The launcher made for another processor, and one grown past what the tool reads (sparse).
            ("ARM64", machine, struct.pack("<H", 0xAA64), arm64, arm64),
            ("past 2 GiB", None, 2200 << 20, too_large, too_large),
        ]
        for name, offset, value, brand_message, inspect_message in cases:
            with self.subTest(name):
                damaged = self.path("damaged.exe")
                data = bytearray(read(LAUNCHER))
                if offset is not None:
                    data[offset:offset + len(value)] = value
                put(damaged, bytes(data))
                if offset is None:
                    with open(damaged, "r+b") as f:
                        f.truncate(value)
                out = self.path("out.exe")
                for args, message in [(["brand", win(damaged), win(out), "--product", "P"], brand_message),
                                      (["inspect", win(damaged)], inspect_message)]:
                    rc, lines = tool(*args)
                    self.assertEqual(rc, 2, (args[0], lines))
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("Error: ") and message.replace("%s", win(damaged)) in lines[0], lines)
                self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("out.exe")], "no output file")

    def test_a_product_name_outside_the_basic_plane(self):
        out = self.path("Emoji.exe")
        product = "Acme\U0001F600"
        rc, lines = self.brand(out, "--product", product, "--company", "Ácme Labs", "--version", "3.2.1.7",
                               "--args", " ".join(NATIVE_ARGS))
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines[0], "Branded \u201c%s\u201d: Ácme Labs %s 3.2.1.7." % (win(out), product))
        self.assertEqual(resource(out, RT_RCDATA, IDR_PRODUCT_NAME), utf16(product))
        # The version block's bytes: pefile writes a character outside the basic plane as escapes.
        self.assertIn(utf16(product) + b"\0\0", resource(out, RT_VERSION, 1))
        self.assertEqual(resource(out, RT_RCDATA, IDR_IDENTITY),
                         hashlib.sha256(("Ácme Labs %s 3.2.1 %s build identity" % (product, self.arch())).encode()).digest())
        rc, shown = tool("inspect", win(out))
        self.assertEqual(rc, 0, shown)
        self.assertIn("Product: " + product, shown)
        self.assertIn("Native content folder: %%TEMP%%\\Ácme Labs\\%s\\v3.2.1.7\\ProductContentCache" % product, shown)
        self.assertTrue([l for l in shown if l.startswith("Managed content folder: %%TEMP%%\\Ácme Labs\\%s\\v3.2\\" % product)], shown)
        # The launcher's messages (and its splash title, the same text) carry the name whole.
        shutil.copy(NATIVE_TARGET, self.dir)
        rc, lines = run(out, "-Launcher::MethodName:NoSuchExport", cwd=self.dir)
        self.assertNotEqual(rc, 0)
        self.assertTrue(lines and lines[0].startswith("Error: Ácme Labs %s could not start.\n" % product), lines)

    def test_bad_inputs_get_one_message_and_no_file(self):
        not_png = self.path("not.png")
        put(not_png, b"GIF89a not a png at all")
        small = make_png(self.path("small.png"), 100, 50)
        truncated = self.path("truncated.png")
        put(truncated, read(small)[:40])
        not_ico = self.path("not.ico")
        put(not_ico, b"\0\0\1\0\1\0garbage")
        existing = self.path("exists.exe")
        put(existing, b"keep")
        refused = self.path("refused.zip")
        with zipfile.ZipFile(refused, "w") as z:
            z.writestr("ok.(PCFAction SaveFile).txt", b"fine")
            z.writestr("bad.(PCFAction savefile).txt", b"unknown flag")
        corrupt = self.path("corrupt.zip")
        with zipfile.ZipFile(corrupt, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("data.(PCFAction SaveFile).bin", b"x" * 5000)
        data = bytearray(read(corrupt))
        data[14:18] = b"\xff\xff\xff\xff"  # the local header's CRC no longer agrees with the directory
        put(corrupt, bytes(data))
        out = self.path("out.exe")
        cases = [
            (["--splash", win(not_png)], "The splash image \u201c%s\u201d is not a PNG image." % win(not_png)),
            (["--splash", win(truncated)], "is not a PNG image the launcher can decode"),
            (["--splash", win(small)], "is 100 x 50 pixels; it must be 589 x 274."),
            (["--splash-high-dpi", win(make_png(self.path("normal.png"), 589, 274))], "is 589 x 274 pixels; it must be 1179 x 549."),
            (["--icon", win(not_ico)], "The icon \u201c%s\u201d is not an icon file." % win(not_ico)),
            (["--version", "1.2.3.4.5"], "The version \u201c1.2.3.4.5\u201d does not parse"),
            (["--version", "1.x"], "does not parse"),
            (["--version", "70000"], "does not parse"),
            (["--version", ""], "does not parse"),
            (["--product", "a\\b"], "The product name \u201ca\\b\u201d can't be a folder name"),
            (["--company", "CON"], "The company name \u201cCON\u201d can't be a folder name"),
            (["--product", ""], "The product name \u201c\u201d is empty."),
            (["--args", "-Launcher::NoStuffedCmdline"], "honours only on the process command line"),
            (["--content", win(refused)], "The content pack \u201c%s\u201d is not linked in: the launcher's expansion reports \u201cCannot "
             "parse the PCFAction encoded file name \u201cbad.(PCFAction savefile).txt\u201d. Unknown flag value \u201csavefile\u201d."
             "\u201d." % win(refused)),
            (["--content", win(corrupt)], "is not linked in"),
            (["--content", win(self.path("missing.zip"))], "does not exist"),
            (["--frobnicate"], "is unknown here"),
        ]
        for options, message in cases:
            with self.subTest(options=options[:1] + [o[-20:] for o in options[1:]]):
                rc, lines = self.brand(out, *options)
                self.assertEqual(rc, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("Error: ") and message in lines[0], lines)
                self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("out.exe")], "no output file")
        for launcher, target, message in [(self.path("missing.exe"), out, "The launcher \u201c%s\u201d does not exist." % win(self.path("missing.exe"))),
                                          (not_png, out, "is not a launcher"),
                                          (NATIVE_TARGET, out, "is not a launcher"),
                                          (LAUNCHER, LAUNCHER, "is the launcher"),
                                          (LAUNCHER, self.path("no", "such", "folder.exe"), "The folder of the output")]:
            with self.subTest(launcher=os.path.basename(launcher), out=os.path.basename(target)):
                rc, lines = tool("brand", win(launcher), win(target), "--product", "P")
                self.assertEqual(rc, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(out))
        # A refused brand leaves an existing output as it was.
        rc, lines = tool("brand", win(LAUNCHER), win(existing), "--product", "a\\b")
        self.assertEqual(rc, 2, lines)
        self.assertEqual(read(existing), b"keep")


def measured_tool(marker, *args):
    """The tool's exit code, lines, peak resident set (bytes) and seconds; marker is a text of the
    command line (a file's path) that names its processes."""
    rc, data, peak, seconds = winerun.run_measured(["wine", TOOL, *args], WORK, RUN_TIMEOUT, marker)
    return rc, winerun.output_lines(data, utf8_required=True), peak, seconds


def resource_directory(entries):
    """A resource directory of (id, offset) entries; a subdirectory's offset has the high bit."""
    return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(entries)) + b"".join(struct.pack("<II", i, v) for i, v in entries)


def write_image(path, machine, sections, resources):
    """A PE image of the machine's kind with no code: sections are (virtual address, first bytes,
    raw size), the rest of each zeros that stay sparse; resources is the resource directory's
    (RVA, size)."""
    wide = machine == 0x8664
    optional_size = 240 if wide else 224
    file_align, section_align = 0x200, 0x1000
    headers = (0x40 + 4 + 20 + optional_size + 40 * len(sections) + file_align - 1) // file_align * file_align
    table, placed, offset, image_end = b"", [], headers, section_align
    for i, (va, data, size) in enumerate(sections):
        length = (size + file_align - 1) // file_align * file_align
        table += struct.pack("<8sIIIIIIHHI", b".r%d" % (i % 100000), max(size, 1), va, length, offset if length else 0, 0, 0, 0, 0,
                             0x40000040)
        placed.append((offset, data))
        offset += length
        image_end = max(image_end, va + (max(size, 1) + section_align - 1) // section_align * section_align)
    directories = [(0, 0)] * 16
    directories[2] = resources
    optional = (struct.pack("<HBBIIIIIQII", 0x20B, 14, 0, 0, 0, 0, 0, 0x1000, 0x140000000, section_align, file_align) if wide else
                struct.pack("<HBBIIIIIIIII", 0x10B, 14, 0, 0, 0, 0, 0, 0x1000, 0, 0x400000, section_align, file_align))
    optional += struct.pack("<HHHHHHIIIIHH", 6, 0, 0, 0, 6, 0, 0, image_end, headers, 0, 2, 0x8140)
    optional += struct.pack("<QQQQ" if wide else "<IIII", 0x100000, 0x1000, 0x100000, 0x1000) + struct.pack("<II", 0, 16)
    optional += b"".join(struct.pack("<II", *d) for d in directories)
    file_header = struct.pack("<HHIIIHH", machine, len(sections), 0, 0, 0, optional_size, 0x0022 if wide else 0x0102)
    with open(path, "wb") as f:
        f.write(b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40) + b"PE\0\0" + file_header + optional + table)
        for at, data in placed:
            f.seek(at)
            f.write(data)
        f.truncate(offset)
    return path


SUBDIRECTORY = 0x80000000


def write_language_bomb(path, machine, languages, block):
    """One RCDATA resource whose `languages` languages all point at one data entry of `block` bytes."""
    va, langs_at = 0x1000, 0x30
    data_at = langs_at + 16 + 8 * languages
    block_at = (data_at + 16 + 15) // 16 * 16
    tree = (resource_directory([(RT_RCDATA, SUBDIRECTORY | 0x18)]) + resource_directory([(1, SUBDIRECTORY | langs_at)]) +
            resource_directory([(1033 + i, data_at) for i in range(languages)]) + struct.pack("<IIII", va + block_at, block, 0, 0))
    return write_image(path, machine, [(va, tree, block_at + block)], (va, block_at + block))


def write_shared_directories(path, machine, sections, fan, padding):
    """`sections` sections, the last holding a tree whose `fan` names share one directory of `fan`
    languages, all of them one data entry: fan * fan resources from a few kilobytes. The resource
    directory's size takes `padding` zero bytes more."""
    va = 0x1000 * sections
    langs_at = 0x18 + 16 + 8 * fan
    data_at = langs_at + 16 + 8 * fan
    tree = (resource_directory([(RT_RCDATA, SUBDIRECTORY | 0x18)]) +
            resource_directory([(i + 1, SUBDIRECTORY | langs_at) for i in range(fan)]) +
            resource_directory([(i + 1, data_at) for i in range(fan)]) + struct.pack("<IIII", va + data_at + 16, 1, 0, 0) + b"x")
    empty = [(0x1000 * (i + 1), b"", 0) for i in range(sections - 1)]
    return write_image(path, machine, empty + [(va, tree, len(tree) + padding)], (va, len(tree) + padding))


class BoundsTests(ToolTestCase):
    """Crafted and huge inputs cost about what a small sound one costs: the peak resident set and the
    time of the Windows process, bounded with wide margins (a small run's peak, a sound input's time
    in the same run)."""

    def machine(self):
        pe = pefile.PE(LAUNCHER, fast_load=True)
        try:
            return pe.FILE_HEADER.Machine
        finally:
            pe.close()

    def sound_seconds(self):
        """The seconds of inspect on a crafted image with one 4 MiB resource: the crafted form is one it reads."""
        sound = write_language_bomb(self.path("Sound.exe"), self.machine(), 1, 4 << 20)
        rc, lines, _, seconds = measured_tool(win(sound), "inspect", win(sound))
        self.assertEqual(rc, 0, lines)
        self.assertIn("Architecture: " + ("x86-64" if self.machine() == 0x8664 else "i386"), lines)
        return seconds

    def test_languages_sharing_one_block_are_refused_before_they_are_copied(self):
        # A thousand languages of one 4 MB block once took 4.1 GB (std::bad_alloc on i386); two
        # hundred, 850 MB.
        self.sound_seconds()
        bomb = write_language_bomb(self.path("Bomb.exe"), self.machine(), 200, 4 << 20)
        message = ("Error: The resources of \u201c%s\u201d can't be read: their data adds up to %d bytes, more than the file's %d; its "
                   "resource directory is damaged." % (win(bomb), 200 * (4 << 20), os.path.getsize(bomb)))
        out = self.path("out.exe")
        for args in (["inspect", win(bomb)], ["brand", win(bomb), win(out), "--product", "P"]):
            with self.subTest(args[0]):
                rc, lines, peak, _ = measured_tool(win(bomb), *args)
                self.assertEqual((rc, lines), (2, [message]))
                self.assertLess(peak, 4 * SMALL_RUN_PEAK, "peak %.0f MiB" % (peak / MIB))
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("out.exe")], "no output file")

    def test_directories_shared_by_a_million_entries_are_refused_at_once(self):
        # 65,535 sections and 970,225 data entries: every entry's lookup once scanned every section,
        # 59 s to 120 s before the refusal.
        reference = self.sound_seconds()
        for name, padding in [("a small directory", 0), ("a directory with room for them", 8 << 20)]:
            with self.subTest(name):
                image = write_shared_directories(self.path("Shared.exe"), self.machine(), 65535, 985, padding)
                rc, lines, _, seconds = measured_tool(win(image), "inspect", win(image))
                self.assertEqual((rc, len(lines)), (2, 1), lines)
                self.assertTrue(lines[0].startswith("Error: ") and win(image) in lines[0], lines)
                self.assertLess(seconds, max(30, 20 * reference), "%.1f s; a sound image %.1f s" % (seconds, reference))

    def test_huge_files_are_refused_by_their_size_before_they_are_read(self):
        # 3 GB files: std::length_error (exit 3) on i386, all of it read into memory on x86-64.
        program, pack, out = self.path("App.exe"), self.path("pack.zip"), self.path("Out.exe")
        for huge in (program, pack):
            with open(huge, "wb") as f:
                f.truncate(3 * 1000 ** 3)
        too_large = "The program \u201c%s\u201d is 3000000000 bytes, larger than 512 MiB, more than a program can be." % win(program)
        too_much = ("The content pack \u201c%s\u201d is 3000000000 bytes: with the launcher's %d bytes the branded launcher would "
                    "reach 2 GiB, more than LauncherPack writes." % (win(pack), os.path.getsize(LAUNCHER)))
        # Images that begin as a PNG or an icon file, then hold 3 GB or a byte past the limit; a
        # file that begins as neither (the program's zeros) is no image, whatever its size.
        png = read(make_png(self.path("splash.png"), 589, 274))
        images = {}
        for name, start, size in [("huge.png", png[:24], 3 * 1000 ** 3), ("over.png", png, (32 << 20) + 1),
                                  ("huge.ico", b"\0\0\1\0\1\0", 3 * 1000 ** 3), ("over.ico", b"\0\0\1\0\1\0", (16 << 20) + 1)]:
            images[name] = self.path(name)
            put(images[name], start)
            with open(images[name], "r+b") as f:
                f.truncate(size)

        flat = make_flat_png(self.path("flat.png"), 8192, 8192)

        def image_too_large(what, name, limit, kind):
            return "The %s \u201c%s\u201d is %d bytes, larger than %s, more than %s can be." % (
                what, win(images[name]), os.path.getsize(images[name]), limit, kind)

        cases = [
            (["inspect", "--entry", win(program)], too_large),
            (["brand", win(LAUNCHER), win(out), "--entry", win(program)], too_large),
            (["brand", win(LAUNCHER), win(out), "--content", win(pack)], too_much),
            (["brand", win(LAUNCHER), win(out), "--content", win(pack), "--entry", "App.exe"], too_much),
            (["brand", win(LAUNCHER), win(out), "--splash", win(images["huge.png"])],
             image_too_large("splash image", "huge.png", "32 MiB", "a splash image")),
            (["brand", win(LAUNCHER), win(out), "--splash-high-dpi", win(images["over.png"])],
             image_too_large("high-DPI splash image", "over.png", "32 MiB", "a splash image")),
            (["brand", win(LAUNCHER), win(out), "--icon", win(images["huge.ico"])], image_too_large("icon", "huge.ico", "16 MiB", "an icon")),
            (["brand", win(LAUNCHER), win(out), "--icon", win(images["over.ico"])], image_too_large("icon", "over.ico", "16 MiB", "an icon")),
            (["brand", win(LAUNCHER), win(out), "--splash", win(program)], "The splash image \u201c%s\u201d is not a PNG image." % win(program)),
            # A small file of many pixels: decoded before its size was compared, it cost 256 MiB.
            (["brand", win(LAUNCHER), win(out), "--splash", win(flat)],
             "The splash image \u201c%s\u201d is 8192 x 8192 pixels; it must be 589 x 274." % win(flat)),
            (["brand", win(LAUNCHER), win(out), "--icon", win(program)], "The icon \u201c%s\u201d is not an icon file." % win(program)),
        ]
        for args, message in cases:
            with self.subTest(args=args[:1] + args[3:]):
                rc, lines, peak, _ = measured_tool(win(self.dir), *args)
                self.assertEqual((rc, lines), (2, ["Error: " + message]))
                self.assertLess(peak, 4 * SMALL_RUN_PEAK, "peak %.0f MiB" % (peak / MIB))
                self.assertFalse(os.path.exists(out))
        # A splash of exactly the limit is one: the PNG, then zeros its decoder never reads.
        at_limit = self.path("limit.png")
        put(at_limit, png + bytes((32 << 20) - len(png)))
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--splash", win(at_limit))
        self.assertEqual(rc, 0, lines)
        self.assertIn("The splash image is 589 x 274 pixels.", lines)

    def test_a_pack_the_i386_tool_has_no_room_for_is_refused_with_the_reason(self):
        # 1.5 GB fit below the 2 GiB a launcher may reach, but not into the 2 GiB of addresses of the
        # i386 tool (not large-address aware): reading it threw std::bad_alloc, exit 3.
        if self.machine() != 0x14C:
            self.skipTest("the x86-64 tool reads such a pack; the i386 one has no room for it")
        pack, out = self.path("pack.zip"), self.path("Out.exe")
        with open(pack, "wb") as f:
            f.truncate(1500 * 1000 ** 2)
        rc, lines = tool("brand", win(LAUNCHER), win(out), "--content", win(pack))
        self.assertEqual(rc, 2, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("Error: Could not read the content pack \u201c%s\u201d. " % win(pack)) and
                        lines[0].endswith(" (8)"), lines)
        self.assertFalse([n for n in os.listdir(self.dir) if n.startswith("Out.exe")], "no output file")

    def test_a_large_pack_is_held_twice_at_most(self):
        # A 300 MB pack once cost 1.46 GB on x86-64; on i386 the writer then failed with "Success. (0)".
        size = 300 * 1000 * 1000
        src = self.path("src")
        os.makedirs(src)
        with open(os.path.join(src, "data.bin"), "wb") as f:
            f.truncate(size)
        pack, out = self.path("pack.zip"), self.path("Big.exe")
        # Stored and without flags: the check's expansion writes nothing.
        rc, lines = tool("build", win(src), win(pack), "--level", "0", "--flags", "data.bin=")
        self.assertEqual(rc, 0, lines)
        rc, lines, peak, _ = measured_tool(win(pack), "brand", win(LAUNCHER), win(out), "--content", win(pack))
        self.assertEqual(rc, 0, lines)
        self.assertLess(peak, 3 * os.path.getsize(pack), "peak %.0f MiB for a pack of %.0f MiB" % (peak / MIB, os.path.getsize(pack) / MIB))
        pe = pefile.PE(out, fast_load=True)
        pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        packs = [lang.data.struct for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == RT_RCDATA
                 for n in t.directory.entries if n.id == IDR_PRODUCT_CONTENT for lang in n.directory.entries]
        self.assertEqual(len(packs), 1)
        written = hashlib.sha256(pe.get_data(packs[0].OffsetToData, packs[0].Size)).hexdigest()
        pe.close()
        with open(pack, "rb") as f:
            self.assertEqual(written, hashlib.file_digest(f, "sha256").hexdigest(), "the pack's resource holds the pack")
        shutil.rmtree(self.dir)  # about 600 MB the machine's other suites can use

    def test_a_launcher_with_a_large_pack_is_inspected_in_place(self):
        # A 300 MB pack once cost inspect 595 MB: every resource copied, then the whole file read
        # again for the signature, signed or not.
        src = self.path("src")
        os.makedirs(src)
        with open(os.path.join(src, "data.bin"), "wb") as f:
            f.truncate(300 * 1000 * 1000)
        pack, unsigned, signed = self.path("pack.zip"), self.path("Big.exe"), self.path("BigSigned.exe")
        rc, lines = tool("build", win(src), win(pack), "--level", "0", "--flags", "data.bin=")
        self.assertEqual(rc, 0, lines)
        shutil.rmtree(src)
        rc, lines = tool("brand", win(LAUNCHER), win(unsigned), "--content", win(pack))
        self.assertEqual(rc, 0, lines)
        pack_size = os.path.getsize(pack)
        os.remove(pack)
        done = subprocess.run(["osslsigncode", "sign", "-h", "sha256", "-certs", CERTIFICATE, "-key", KEY, "-in", unsigned, "-out", signed],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        for name, path, signature in [("unsigned", unsigned, "Signature: none"),
                                      ("signed", signed, "Signature: present, SHA-256, signed by \u201c%s\u201d at " % SIGNER)]:
            with self.subTest(name):
                rc, lines, peak, _ = measured_tool(win(path), "inspect", win(path))
                self.assertEqual(rc, 0, lines)
                self.assertIn("Content pack: ZIP, %d bytes, 1 files: 0 SaveFile, 0 ExpandNuget, 0 Gallery, 1 without flags" % pack_size, lines)
                self.assertTrue(lines[-1].startswith(signature), lines)
                self.assertLess(peak, 4 * SMALL_RUN_PEAK, "peak %.0f MiB for a launcher of %.0f MiB" % (peak / MIB, os.path.getsize(path) / MIB))
        shutil.rmtree(self.dir)  # about 600 MB the machine's other suites can use


SIGNER = "CN=Quorvex Test Signing, O=Quorvex Tests"


class SignatureTests(ToolTestCase):
    """Signatures made and verified by osslsigncode with the test build's own certificate."""

    def sign(self, source, out, digest="sha256"):
        done = subprocess.run(["osslsigncode", "sign", "-h", digest, "-certs", CERTIFICATE, "-key", KEY, "-n", "Acme Tool",
                               "-in", source, "-out", out], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return out

    def verify(self, path):
        done = subprocess.run(["osslsigncode", "verify", "-CAfile", CERTIFICATE, "-in", path], capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout + done.stderr

    def assert_verifies(self, path):
        rc, text = self.verify(path)
        self.assertEqual(rc, 0, text)
        self.assertIn("Signature verification: ok", text)
        return text

    def assert_unsigned(self, path):
        rc, text = self.verify(path)
        self.assertNotEqual(rc, 0, text)
        self.assertIn("No signature found", text)
        self.assertNotIn("MISMATCH", text)
        pe = pefile.PE(path, fast_load=True)
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        self.assertEqual((entry.VirtualAddress, entry.Size), (0, 0), "the certificate table entry")
        pe.close()
        self.assertTrue(checksum_is_right(path), "the PE checksum")
        self.assertEqual(self.signature_line(path), "Signature: none")

    def signature_line(self, path):
        rc, shown = tool("inspect", win(path))
        self.assertEqual(rc, 0, shown)
        lines = [line for line in shown if line.startswith("Signature:")]
        self.assertEqual(len(lines), 1, shown)
        return lines[0]

    def assert_present(self, path, digest, verified):
        # The signing time as osslsigncode reads it, "Dec 19 09:37:43 2026 GMT".
        stamp = re.search(r"Signing time: (\w+) +(\d+) (\d+:\d+:\d+) (\d+) GMT", verified)
        self.assertIsNotNone(stamp, verified)
        month = "JanFebMarAprMayJunJulAugSepOctNovDec".index(stamp.group(1)) // 3 + 1
        when = "%s-%02d-%02d %s UTC" % (stamp.group(4), month, int(stamp.group(2)), stamp.group(3))
        self.assertEqual(self.signature_line(path), "Signature: present, %s, signed by \u201c%s\u201d at %s" % (digest, SIGNER, when))

    def assert_runs(self, path):
        folder = os.path.dirname(path)
        shutil.copy(NATIVE_TARGET, folder)
        record = os.path.join(folder, "record.txt")
        if os.path.exists(record):
            os.remove(record)
        rc, lines = run(path, cwd=folder, env=dict(os.environ, QUOR_NATIVE_TARGET_RECORD=win(record)))
        self.assertEqual(rc, 0, lines)
        self.assertEqual(read(record), b"RecordRun\r\n")

    def brand_signed(self, source, out, removed="The input's signature was removed"):
        rc, lines = tool("brand", win(source), win(out), "--product", "Acme Tool", "--company", "Acme", "--version", "2.1.0.0",
                         "--args", " ".join(NATIVE_ARGS), "--no-managed-core")
        self.assertEqual(rc, 0, lines)
        self.assertEqual(lines[0], "Branded \u201c%s\u201d: Acme Acme Tool 2.1.0.0." % win(out))
        self.assertIn(removed + "; sign \u201c%s\u201d again." % win(out), lines)

    def test_signed_launcher_is_branded_unsigned_and_signed_again(self):
        for digest, name in [("sha256", "SHA-256"), ("sha1", "SHA-1")]:
            with self.subTest(digest=digest):
                signed = self.sign(LAUNCHER, self.path("Signed-%s.exe" % digest), digest)
                self.assert_present(signed, name, self.assert_verifies(signed))
                branded = self.path("Branded-%s.exe" % digest)
                self.brand_signed(signed, branded)
                self.assert_unsigned(branded)
                self.assert_runs(branded)
                # Branding comes first, signing after: the product's signature then holds.
                resigned = self.sign(branded, self.path("Resigned-%s.exe" % digest), digest)
                self.assert_present(resigned, name, self.assert_verifies(resigned))
                self.assertEqual(version_strings(resigned)[0]["ProductName"], "Acme Tool")
                self.assert_runs(resigned)

    def test_damaged_signatures_are_reported_and_removed(self):
        signed = self.sign(LAUNCHER, self.path("Signed.exe"))
        image = read(signed)
        pe = pefile.PE(data=image, fast_load=True)
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
        table, size, entry_offset = entry.VirtualAddress, entry.Size, entry.get_file_offset()
        checksum_offset = pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum")
        last_section = pe.sections[-1].PointerToRawData
        pe.close()
        self.assertEqual(table + size, len(image), "osslsigncode puts the table at the end")

        def changed(at, data, base=image):
            damaged = bytearray(base)
            damaged[at:at + len(data)] = data
            return bytes(damaged)

        def file_digest(data):
            return hashlib.sha256(data[:checksum_offset] + data[checksum_offset + 4:entry_offset] + data[entry_offset + 8:table]).digest()

        def table_entry(offset, length, data=image):
            return changed(entry_offset, struct.pack("<II", offset, length), data)

        # A changed byte and the file digest in the signed content made the new file's: the
        # signed attributes still hold the digest of the old content.
        tampered = changed(0x4E, bytes([image[0x4E] ^ 0x20]))
        assert image.count(file_digest(image)) == 1
        at = image.index(file_digest(image))
        tampered = changed(at, file_digest(tampered), tampered)
        certificate = image[table:]
        removed = "The input's signature was removed"
        uncovered = removed + ", and with it %d bytes after its certificate that the signature did not cover"
        inside = "The input's certificate table entry pointed into its headers or sections and was cleared, and the %d bytes after its sections were cut" % size
        cases = [
            ("blob", changed(table + 8, b"\x55" * 16), "damaged: its signature blob does not parse", removed),
            # The DOS stub's text is covered by the digest and read by nobody.
            ("digest", changed(0x4E, bytes([image[0x4E] ^ 0x20])), "damaged: its SHA-256 digest does not match the file", removed),
            # The end of the blob is the signer's RSA signature.
            ("signer", changed(table + size - 40, bytes([image[table + size - 40] ^ 1])), "damaged: its signer's signature does not verify", removed),
            ("content", tampered, "damaged: its signer's signature does not verify", removed),
            ("table", changed(entry_offset + 4, struct.pack("<I", size + 4096)), "damaged: its certificate table lies outside the end of the file", removed),
            # Bytes the signature does not cover: after the table, in the table after the certificate.
            ("appended", image + b"appended bytes", "damaged: bytes follow its certificate table, and the signature does not cover them",
             uncovered % 14),
            ("padded", table_entry(table, size + 4096, image + bytes(4096)),
             "damaged: its certificate table is longer than its certificate, and the signature does not cover the rest", uncovered % 4096),
            ("second", table_entry(table, 2 * size, image + certificate),
             "damaged: its certificate table holds a second certificate, which the signature does not cover", uncovered % size),
            ("headers", table_entry(0x40, 0x100), "damaged: its certificate table lies inside the headers or sections", inside),
            ("section", table_entry(last_section, size), "damaged: its certificate table lies inside the headers or sections", inside),
        ]
        for name, data, state, report in cases:
            with self.subTest(damage=name):
                damaged = self.path("Damaged-%s.exe" % name)
                put(damaged, data)
                rc, text = self.verify(damaged)
                self.assertNotEqual(rc, 0, "osslsigncode sees the damage too: " + text)
                self.assertEqual(self.signature_line(damaged), "Signature: " + state)
                branded = self.path("Branded-%s.exe" % name)
                self.brand_signed(damaged, branded, report)
                self.assert_unsigned(branded)
                self.assertNotIn(certificate[-256:], read(branded), "nothing of the old certificate is left behind")

    def test_build_signs_the_branded_launcher(self):
        # quorvex_add_launcher's SIGN_COMMAND ran osslsigncode on the launcher brand made: from
        # @IN@ to @OUT@, and in place on @OUT@.
        for launcher in (SIGNED_LAUNCHER, SIGNED_IN_PLACE):
            with self.subTest(launcher=os.path.basename(launcher)):
                self.assert_present(launcher, "SHA-256", self.assert_verifies(launcher))
                strings = version_strings(launcher)[0]
                self.assertEqual((strings["ProductName"], strings["OriginalFilename"]), ("Acme Signed", os.path.basename(launcher)))
                folder = self.path(os.path.basename(launcher) + ".run")
                os.makedirs(folder)
                shutil.copy(launcher, folder)
                self.assert_runs(os.path.join(folder, os.path.basename(launcher)))


if __name__ == "__main__":
    if not TOOL:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v"])
