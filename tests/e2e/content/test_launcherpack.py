#!/usr/bin/env python3
"""LauncherPack expand/list under Wine, on packs made by real tools: Info-ZIP zip (also through a
pipe), Python's zipfile, chmcmd and the Debian NuGet packages, plus small fixtures of our own.

Usage: test_launcherpack.py LAUNCHERPACK_EXE WORK_DIR  (WINEPREFIX etc. come from wine-env.sh)
"""
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import warnings
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "winerun"))
import winerun  # noqa: E402
from winerun import win  # noqa: E402

TOOL = sys.argv[1] if len(sys.argv) > 1 else ""
WORK = sys.argv[2] if len(sys.argv) > 2 else "/tmp/launcherpack-e2e"
RUN_TIMEOUT = 180
MIB16 = 16 * 1024 * 1024
NEWTONSOFT = "/usr/share/nupkg/Newtonsoft.Json.6.0.8.nupkg"

FINAL = ("Error: There is the product content resource, but it could not be opened as either ITSS or ZIP "
         "containers. The executable won't be able to run.")
ZIP_HEADER = "Error: The Product Content resource has a ZIP header, but could not be opened as a ZIP container."
SIZE_WARNING = ("Error: ZIP entries in this container do not have the uncompressed size information. This forces "
                "unpacking such entries on each start, so expect larger startup times.")


def run_tool(*args, timeout=RUN_TIMEOUT):
    rc, data = winerun.run(["wine", TOOL, *args], WORK, timeout)
    return rc, read_output(data)


def read_output(data):
    """The tool's lines: UTF-8 without a byte-order mark when its output is a file or a pipe."""
    return winerun.output_lines(data, utf8_required=True)


MARKER_PREFIX = ".quorvex-pack-"


def tree(folder):
    """Relative path -> bytes of every file below folder, and the set of folders; the marker of the
    pack that filled the folder is left out (see markers)."""
    files, folders = {}, set()
    for root, dirs, names in os.walk(folder):
        for d in dirs:
            folders.add(os.path.relpath(os.path.join(root, d), folder))
        for n in names:
            p = os.path.join(root, n)
            if root == folder and n.startswith(MARKER_PREFIX):
                continue
            files[os.path.relpath(p, folder)] = open(p, "rb").read()
    return files, folders


def markers(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(MARKER_PREFIX))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_times(folder):
    return {rel: os.stat(os.path.join(folder, rel)).st_mtime_ns for rel in tree(folder)[0]}


def make_zip(path, entries, compression=zipfile.ZIP_DEFLATED):
    """entries: list of (name, bytes or None for a directory)."""
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in entries:
            if data is None:
                z.writestr(name if name.endswith("/") else name + "/", b"")
            else:
                z.writestr(name, data)
    return path


def forget_sizes(path, names):
    """Sets the uncompressed size of the named entries' local and directory records to 0xFFFFFFFF,
    which reads as unknown (no ZIP64 field follows)."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for signature, name_length_at, name_at, size_at in ((b"PK\x01\x02", 28, 46, 24), (b"PK\x03\x04", 26, 30, 22)):
        pos = 0
        while True:
            pos = data.find(signature, pos)
            if pos < 0:
                break
            name_len = struct.unpack_from("<H", data, pos + name_length_at)[0]
            name = bytes(data[pos + name_at:pos + name_at + name_len]).decode("utf-8", "replace")
            if name in names:
                struct.pack_into("<I", data, pos + size_at, 0xFFFFFFFF)
            pos += 4
    with open(path, "wb") as f:
        f.write(bytes(data))


def raw_zip(path, entries, count=None):
    """A ZIP written byte by byte for what no tool writes on request. Each entry is a dict: name
    (bytes), data (stored as is), and optionally flags, method, crc (a wrong one), size (declared
    uncompressed size), packed (declared compressed size) and data_of (index of an earlier entry
    whose local record the directory record names)."""
    out, directory, offsets = bytearray(), bytearray(), []
    for e in entries:
        data = e.get("data", b"")
        crc = e.get("crc", zlib.crc32(data))
        size = e.get("size", len(data))
        packed = e.get("packed", len(data))
        flags, method = e.get("flags", 0x800), e.get("method", 0)
        offsets.append(len(out))
        offset = offsets[e["data_of"]] if "data_of" in e else len(out)
        header = struct.pack("<HHHIIIIHH", 20, flags, method, 0x4C210000, crc, packed, size, len(e["name"]), 0)
        if "data_of" not in e:
            out += b"PK\x03\x04" + header + e["name"] + data
        directory += (b"PK\x01\x02" + struct.pack("<HHHHIIIIHHHHHII", 0x314, 20, flags, method, 0x4C210000, crc, packed, size,
                                                  len(e["name"]), 0, 0, 0, 0, 0o100644 << 16, offset) + e["name"])
    n = len(entries) if count is None else count
    directory_offset = len(out)
    out += directory + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, n & 0xFFFF, n & 0xFFFF, len(directory), directory_offset, 0)
    with open(path, "wb") as f:
        f.write(bytes(out))
    return path


def rand_bytes(n, seed):
    return random.Random(seed).randbytes(n)


class LauncherPackTests(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(WORK, self.id().split(".")[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.out = os.path.join(self.dir, "out")

    def expand(self, pack, folder=None):
        return run_tool("expand", win(pack), win(folder or self.out))

    def assertOnlyOut(self):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(n for n in os.listdir(self.dir) if n in ("out", "src") or n.endswith((".zip", ".nupkg", ".chm", ".bin"))),
                         "nothing is written beside the content folder")

    # --- command line ---------------------------------------------------------------------------
    def test_usage(self):
        for args in ([], ["expand"], ["expand", "a"], ["frobnicate", "a", "b"], ["list"]):
            rc, lines = run_tool(*args)
            self.assertEqual(rc, 2, args)
            self.assertTrue(lines and lines[0].startswith("Usage: LauncherPack expand PACK FOLDER"), lines)

    # --- Info-ZIP packs -------------------------------------------------------------------------
    def info_zip_source(self):
        src = os.path.join(self.dir, "src")
        files = {
            "a.(PCFAction SaveFile).txt": b"hello\n",
            "Plugins/Tools.(PCFAction SaveFile).dll": rand_bytes(300000, 1),
            "Plugins/deep/x.(PCFActionSaveFile).bin": rand_bytes(1000, 2),
            "spaces.(PCFAction   SaveFile  ).txt": b"s",
            "Readme.(PCFAction).txt": b"not written",
            "plain.txt": b"not written",
            "gallery.(PCFAction Gallery).png": b"not written",
            "lower.(PCFAction savefile).txt": b"not written",
            "Lib/A.(PCFAction SaveFile).dll": b"first",
            "lib/a.(PCFAction SaveFile).DLL": b"second",
            "empty.(PCFAction SaveFile).dat": b"",
        }
        for rel, data in files.items():
            p = os.path.join(src, rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "wb").write(data)
        os.makedirs(os.path.join(src, "emptydir"))
        return src

    EXPECTED_INFO_ZIP = {
        "a.txt": b"hello\n",
        os.path.join("Plugins", "Tools.dll"): rand_bytes(300000, 1),
        os.path.join("Plugins", "deep", "x.bin"): rand_bytes(1000, 2),
        "spaces.txt": b"s",
        "empty.dat": b"",
    }

    def check_info_zip_expansion(self, rc, lines):
        self.assertEqual(rc, 1, "the pack expanded, but what was reported fails the check: %s" % lines)
        files, folders = tree(self.out)
        lib = [k for k in files if k.lower() == os.path.join("lib", "a.dll")]
        self.assertEqual(len(lib), 1, "one of the two case-equal targets is written: %s" % sorted(files))
        expected = dict(self.EXPECTED_INFO_ZIP)
        expected[lib[0]] = files[lib[0]]
        self.assertEqual(sorted(files), sorted(expected))
        for rel, data in expected.items():
            self.assertEqual(files[rel], data, rel)
        self.assertNotIn("emptydir", folders, "directory entries create nothing")
        self.assertIn("Error: Cannot parse the PCFAction encoded file name \u201clower.(PCFAction savefile).txt\u201d. "
                      "Unknown flag value \u201csavefile\u201d.", lines)
        dup = [l for l in lines if "is targeted by more than one product content file." in l]
        self.assertEqual(len(dup), 1, lines)
        self.assertRegex(dup[0], r"^Error: Error expanding the product content pack\. The file name \u201c.*\\[Ll]ib\\a\.(dll|DLL)\u201d")
        self.assertEqual(len(lines), 2, lines)

    def test_info_zip_pack_and_second_start_writes_nothing(self):
        src = self.info_zip_source()
        pack = os.path.join(self.dir, "pack.zip")
        subprocess.run(["zip", "-q", "-r", pack, "."], cwd=src, check=True, timeout=60)
        rc, lines = self.expand(pack)
        self.check_info_zip_expansion(rc, lines)
        before = write_times(self.out)
        time.sleep(0.05)
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(write_times(self.out), before, "a second expansion of an unchanged pack writes nothing")
        self.assertOnlyOut()

    def test_info_zip_through_a_pipe(self):
        src = self.info_zip_source()
        pack = os.path.join(self.dir, "piped.zip")
        names = sorted(os.path.relpath(os.path.join(r, n), src) for r, ds, ns in os.walk(src) for n in ns + ds)
        with open(pack, "wb") as out:
            zipper = subprocess.Popen(["zip", "-q", "-", *names], cwd=src, stdout=subprocess.PIPE)
            cat = subprocess.run(["cat"], stdin=zipper.stdout, stdout=out, timeout=60)
            zipper.stdout.close()
            self.assertEqual(zipper.wait(timeout=60), 0)
        self.assertIn(b"PK\x07\x08", open(pack, "rb").read(), "the piped pack has data descriptors")
        self.check_info_zip_expansion(*self.expand(pack))

    def test_cached_files_kept_by_size(self):
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("same.(PCFAction SaveFile).txt", b"0123456789"),
            ("other.(PCFAction SaveFile).txt", b"0123456789"),
        ])
        os.makedirs(self.out)
        # A folder that no pack filled: every file is written, whatever its size.
        open(os.path.join(self.out, "same.txt"), "wb").write(b"abcdefghij")
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(tree(self.out)[0]["same.txt"], b"0123456789", "a folder no pack filled trusts no size")
        # In the folder this pack filled, files are judged by their sizes.
        open(os.path.join(self.out, "same.txt"), "wb").write(b"abcdefghij")
        open(os.path.join(self.out, "other.txt"), "wb").write(b"abc")
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (0, []))
        files, _ = tree(self.out)
        self.assertEqual(files["same.txt"], b"abcdefghij", "a file of the entry's size is left alone")
        self.assertEqual(files["other.txt"], b"0123456789", "a file of another size is replaced")
        self.assertEqual(sorted(files), ["other.txt", "same.txt"], "no staging file is left")
        self.assertEqual(len(markers(self.out)), 1, os.listdir(self.out))

    def test_a_rebuilt_pack_arrives_whole_and_files_that_left_it_go(self):
        """A rebuild changes a file at the same size (a .NET assembly's size moves in 512-byte steps)
        and drops others: the next start writes the new file and removes the ones that left, for both
        kinds of pack; the start after it writes nothing."""
        def zip_pack(name, content):
            return make_zip(os.path.join(self.dir, name + ".zip"),
                            [(rel.replace(".", ".(PCFAction SaveFile).", 1), data) for rel, data in content.items()])

        def chm_pack(name, content):
            return self.make_chm(content, name)[0]

        old = {"keep.txt": b"kept\n", "App.dll": b"MZ" + rand_bytes(4094, 1), "gone.txt": b"left the pack",
               "sub/gone.bin": rand_bytes(300, 2), "sub/stays.bin": rand_bytes(200, 3)}
        new = dict(old, **{"App.dll": b"MZ" + rand_bytes(4094, 4)})
        del new["gone.txt"], new["sub/gone.bin"]
        for kind, make in (("zip", zip_pack), ("chm", chm_pack)):
            with self.subTest(kind):
                shutil.rmtree(self.out, ignore_errors=True)
                self.assertEqual(self.expand(make("old", old)), (0, []))
                first = markers(self.out)
                self.assertEqual(len(first), 1, os.listdir(self.out))
                self.assertEqual(tree(self.out)[0].get("gone.txt"), old["gone.txt"])
                pack = make("new", new)
                self.assertEqual(self.expand(pack), (0, []))
                # A storage also holds streams of its own ("#SYSTEM" and others).
                ours = {rel.replace("/", os.sep) for rel in set(old) | set(new)}
                files = {k: v for k, v in tree(self.out)[0].items() if k in ours}
                self.assertEqual(files, {rel.replace("/", os.sep): data for rel, data in new.items()},
                                 "the changed file of the same size written, the files that left the pack removed")
                self.assertEqual(len(markers(self.out)), 1, os.listdir(self.out))
                self.assertNotEqual(markers(self.out), first, "the new pack's marker replaces the old one")
                if kind == "chm":
                    self.assertEqual(tree(self.out)[0]["ProductContent.chm"], read_bytes(pack))
                before = write_times(self.out)
                marker_time = os.stat(os.path.join(self.out, markers(self.out)[0])).st_mtime_ns
                time.sleep(0.05)
                self.assertEqual(self.expand(pack), (0, []))
                self.assertEqual(write_times(self.out), before, "an unchanged pack writes nothing")
                self.assertEqual(os.stat(os.path.join(self.out, markers(self.out)[0])).st_mtime_ns, marker_time)

    def test_a_warm_start_of_a_large_pack_rewrites_exactly_the_changed_files(self):
        """Past a few hundred entries, helper threads ask about the files ahead of the expansion:
        each file is still judged by its own size, and only the changed ones are written."""
        count = 600
        rel = {i: os.path.join("d%d" % (i % 7), "f%03d.bin" % i) for i in range(count)}
        entries = []
        for i in range(count):
            entries.append(("d%d/f%03d.(PCFAction SaveFile).bin" % (i % 7, i), rand_bytes(40 + i, i)))
            if i % 50 == 0:
                entries.append(("d%d/note%03d.txt" % (i % 7, i), b"not saved"))
        pack = make_zip(os.path.join(self.dir, "pack.zip"), entries)
        self.assertEqual(self.expand(pack), (0, []))
        expected = {rel[i]: rand_bytes(40 + i, i) for i in range(count)}
        self.assertEqual(tree(self.out)[0], expected)

        def path(i):
            return os.path.join(self.out, rel[i])
        open(path(5), "wb").write(b"shorter")
        os.remove(path(299))
        with open(path(count - 1), "ab") as f:
            f.write(b"+")
        expected[rel[200]] = rand_bytes(240, 999)
        open(path(200), "wb").write(expected[rel[200]])
        before = write_times(self.out)
        time.sleep(0.05)
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(tree(self.out)[0], expected, "changed files rewritten, a file of the entry's size kept")
        after = write_times(self.out)
        self.assertEqual(sorted(r for r in after if before.get(r) != after[r]), sorted([rel[5], rel[299], rel[count - 1]]),
                         "nothing else is written")

        # A local header that no longer agrees with its record is still found with every file in place.
        with zipfile.ZipFile(pack) as z:
            offset = z.getinfo("d1/f400.(PCFAction SaveFile).bin").header_offset
        data = bytearray(read_bytes(pack))
        data[offset + 14:offset + 18] = b"\xff\xff\xff\xff"
        damaged = os.path.join(self.dir, "damaged.zip")
        open(damaged, "wb").write(bytes(data))
        rc, lines = self.expand(damaged)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("Failed to extract the next ZIP item.", lines[0])
        self.assertEqual(write_times(self.out), after, "nothing is written")
        self.assertOnlyOut()

    def test_read_only_target_is_reported(self):
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("ro.(PCFAction SaveFile).txt", b"new content")])
        os.makedirs(self.out)
        target = os.path.join(self.out, "ro.txt")
        open(target, "wb").write(b"old")
        os.chmod(target, 0o444)
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1)
        # The Win32 report: the text, the system's text (which ends in a line break) and the code.
        report = "\r\n".join(lines)
        self.assertTrue(report.startswith("Error: Could not open the product content file \u201c%s\u201d for writing. " % (win(target))), lines)
        self.assertTrue(report.endswith(" (5)"), lines)
        self.assertNotIn(FINAL, lines, "the ZIP container opened: no line says it did not")
        self.assertEqual(open(target, "rb").read(), b"old")

    def test_a_failed_file_is_reported_before_anything_the_entries_after_it_would_say(self):
        """Files are written while the next entries are looked at: the failure of one still comes first and alone,
        as if the expansion had stopped there, whatever the entry after it would have reported."""
        before = [("a%02d.(PCFAction SaveFile).bin" % i, rand_bytes(3000 + i, i)) for i in range(12)]
        failing = ("ro.(PCFAction SaveFile).txt", b"new content")
        cases = [
            ("the pack's end", [], []),
            ("a second target of one file", [("x.(PCFAction SaveFile).txt", b"x"), ("X.(PCFAction SaveFile).TXT", b"y")], []),
            ("an unknown flag", [("f.(PCFAction Bogus).txt", b"f")], []),
            ("a name outside the folder", [("../escaped.(PCFAction SaveFile).txt", b"e")], []),
            ("an entry without its size", [("n.(PCFAction SaveFile).txt", b"n" * 100)], ["n.(PCFAction SaveFile).txt"]),
            ("a file of several chunks", [("big.(PCFAction SaveFile).bin", b"b" * (MIB16 + 1))], []),
        ]
        for what, after, sizeless in cases:
            with self.subTest(what):
                folder = os.path.join(self.dir, "out-%d" % len(os.listdir(self.dir)))
                os.makedirs(folder)
                target = os.path.join(folder, "ro.txt")
                open(target, "wb").write(b"old")
                os.chmod(target, 0o444)
                pack = make_zip(os.path.join(self.dir, "pack-%s.zip" % what.replace(" ", "-")), before + [failing] + after)
                if sizeless:
                    forget_sizes(pack, sizeless)
                rc, lines = self.expand(pack, folder)
                self.assertEqual(rc, 1)
                report = "\r\n".join(lines)
                self.assertTrue(report.startswith("Error: Could not open the product content file \u201c%s\u201d for writing. " % win(target)),
                                lines)
                self.assertTrue(report.endswith(" (5)"), lines)
                self.assertEqual(sum(l.startswith("Error:") for l in lines), 1, lines)
                for name, data in before:
                    self.assertEqual(read_bytes(os.path.join(folder, name.replace(".(PCFAction SaveFile)", ""))), data, name)
                self.assertEqual(open(target, "rb").read(), b"old")
                self.assertFalse(os.path.exists(os.path.join(self.dir, "escaped.txt")))

    def test_full_disk_is_reported_and_leaves_no_partial_file(self):
        """A 256 KiB tmpfs as the content folder's disk; needs the right to mount, skipped otherwise."""
        disk = os.path.join(self.dir, "disk")
        os.makedirs(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, timeout=30).returncode == 0
        if not mounted:
            self.skipTest("no tmpfs can be mounted here")
        try:
            pack = make_zip(os.path.join(self.dir, "pack.zip"), [("a.(PCFAction SaveFile).bin", rand_bytes(100000, 1)),
                                                                 ("b.(PCFAction SaveFile).bin", rand_bytes(400000, 2))],
                            zipfile.ZIP_STORED)
            rc, lines = self.expand(pack, os.path.join(disk, "out"))
            self.assertEqual(rc, 1)
            # Wine reports the full disk as a short write; Windows fails the write (the Win32 report).
            self.assertIn(lines[0], ["Error: Could not write all of the bytes available to the output file."] +
                          [l for l in lines if l.startswith("Error: Could not write to a disk file while extracting")])
            self.assertNotIn(FINAL, lines)
            self.assertEqual(sorted(os.listdir(os.path.join(disk, "out"))), ["a.bin"], "no partial file, no staging file")
        finally:
            subprocess.run(["umount", disk], timeout=30)

    # --- sizes and buffers ----------------------------------------------------------------------
    def test_chunk_and_package_buffer_boundaries(self):
        exact, more = rand_bytes(MIB16, 3), rand_bytes(MIB16 + 1, 4)
        big_lib = rand_bytes(20 * 1024 * 1024, 5)
        package = make_zip(os.path.join(self.dir, "big.nupkg"),
                           [("lib/net45/Big.dll", big_lib), ("lib/net45/Small.dll", b"small")], zipfile.ZIP_STORED)
        small_package = make_zip(os.path.join(self.dir, "small.nupkg"), [("lib/net45/After.dll", b"after")])
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("exact.(PCFAction SaveFile).bin", exact),
            ("more.(PCFAction SaveFile).bin", more),
            ("Big.(PCFAction ExpandNuget).nupkg", open(package, "rb").read()),
            ("Later/After.(PCFAction ExpandNuget).nupkg", open(small_package, "rb").read()),
        ], zipfile.ZIP_STORED)
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (0, []))
        files, _ = tree(self.out)
        self.assertEqual(sorted(files), ["Big.dll", os.path.join("Later", "After.dll"), "Small.dll", "exact.bin", "more.bin"])
        for rel, data in (("exact.bin", exact), ("more.bin", more), ("Big.dll", big_lib)):
            self.assertEqual(hashlib.sha256(files[rel]).digest(), hashlib.sha256(data).digest(), rel)

    def test_unknown_sizes_warned_once_per_pack(self):
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("u1.(PCFAction SaveFile).txt", b"first unknown" * 1000),
            ("u2.(PCFAction SaveFile).txt", b"second unknown"),
            ("known.(PCFAction SaveFile).txt", b"known"),
        ])
        forget_sizes(pack, {"u1.(PCFAction SaveFile).txt", "u2.(PCFAction SaveFile).txt"})
        for _ in range(2):
            rc, lines = self.expand(pack)
            self.assertEqual((rc, lines), (1, [SIZE_WARNING]))
            files, _ = tree(self.out)
            self.assertEqual(files, {"u1.txt": b"first unknown" * 1000, "u2.txt": b"second unknown", "known.txt": b"known"})

    # --- NuGet packages -------------------------------------------------------------------------
    def test_real_newtonsoft_package(self):
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("Newtonsoft.Json.(PCFAction SaveFile ExpandNuget).nupkg", open(NEWTONSOFT, "rb").read())])
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (0, []))
        files, _ = tree(self.out)
        self.assertEqual(sorted(files), ["Newtonsoft.Json.dll", "Newtonsoft.Json.nupkg"])
        with zipfile.ZipFile(NEWTONSOFT) as z:
            self.assertEqual(files["Newtonsoft.Json.dll"], z.read("lib/net45/Newtonsoft.Json.dll"))

    def test_package_layout_names_and_duplicates(self):
        first = make_zip(os.path.join(self.dir, "first.nupkg"), [
            ("lib/net45/A.dll", b"A"),
            ("lib/net45/de/A.resources.dll", b"A-de"),
            ("DotFiles/tools/app.config", b"<config/>"),
            ("content/readme.txt", b"no"),
            ("tools/install.ps1", b"no"),
            ("lib/net45/_._", b""),
            ("lib/net45/My%20Tools.dll", b"spaced"),
            ("lib/net45/caf%C3%A9.dll", b"accent"),
            ("lib/net45/bad%FF.dll", b"not utf-8"),
            ("lib/net45/..%2F..%2F..%2Fescaped.dll", b"escape"),
            ("lib/net45/CON.dll", b"device"),
            ("lib/net45/Common.dll", b"common-1"),
            ("lib/", None),
        ])
        second = make_zip(os.path.join(self.dir, "second.nupkg"), [
            ("lib/net40/Common.DLL", b"common-2"),
            ("lib/net40/B.dll", b"B"),
        ])
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("Plugins/First.(PCFAction ExpandNuget).nupkg", open(first, "rb").read()),
            ("Plugins/Second.(PCFAction ExpandNuget).nupkg", open(second, "rb").read()),
        ])
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1, lines)
        files, _ = tree(self.out)
        p = lambda *parts: os.path.join("Plugins", *parts)
        self.assertEqual(files, {
            p("A.dll"): b"A", p("de", "A.resources.dll"): b"A-de", p("tools", "app.config"): b"<config/>",
            p("My Tools.dll"): b"spaced", p("caf\u00e9.dll"): b"accent", p("Common.dll"): b"common-1", p("B.dll"): b"B",
        })
        self.assertEqual(lines, [
            "Error: The name of the entry \u201clib/net45/bad%FF.dll\u201d in the Nuget package \u201cPlugins\\First.nupkg\u201d "
            "is not valid UTF-8, so the entry is skipped.",
            "Error: The product content entry \u201c..\\..\\..\\escaped.dll\u201d does not name a file inside the product "
            "content folder, so it is skipped.",
            "Error: The product content entry \u201cCON.dll\u201d does not name a file inside the product content folder, "
            "so it is skipped.",
            "Error: Error expanding the product content pack. The file name \u201c%s\u201d is targeted by more than one "
            "product content file." % (win(self.out) + "\\Plugins\\Common.DLL"),
        ])
        self.assertOnlyOut()

    # --- hostile names --------------------------------------------------------------------------
    def test_hostile_entry_names_are_refused(self):
        hostile = {
            "..\\up.(PCFAction SaveFile).txt": "..\\up.txt",
            "x\\.(PCFAction SaveFile)..": "x\\..",
            ".(PCFAction SaveFile)..": "..",
            "sub/.(PCFAction SaveFile).": None,  # parses to "sub\." - also refused
            "CON.(PCFAction SaveFile).txt": "CON.txt",
            "sub/nul.(PCFAction SaveFile).x": "sub\\nul.x",
            "com1.(PCFAction SaveFile).log": "com1.log",
            "a.(PCFAction SaveFile).txt:stream": "a.txt:stream",
            "dots.(PCFAction SaveFile)...": "dots...",
            "..\\outside.(PCFAction ExpandNuget).nupkg": "..\\outside.nupkg",
        }
        package = make_zip(os.path.join(self.dir, "p.nupkg"), [("lib/net45/Out.dll", b"out")])
        with open(package, "rb") as f:
            package_bytes = f.read()
        entries = [(name, package_bytes if name.endswith(".nupkg") else b"x") for name in hostile]
        entries += [("fine.(PCFAction SaveFile).txt", b"fine")]
        pack = make_zip(os.path.join(self.dir, "pack.zip"), entries)
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(tree(self.out)[0], {"fine.txt": b"fine"})
        self.assertEqual(len(lines), len(hostile), lines)
        for name, shown in hostile.items():
            if shown is not None:
                self.assertIn("Error: The product content entry \u201c%s\u201d does not name a file inside the product "
                              "content folder, so it is skipped." % shown, lines)
        self.assertOnlyOut()

    # --- packs that are not ZIP or are damaged --------------------------------------------------
    def test_not_a_pack(self):
        cases = [(b"", [FINAL]), (b"P", [FINAL]), (b"PK\x03", [FINAL]), (b"GIF89a" * 10, [FINAL]),
                 (b"PK\x03\x04" + b"\0" * 100, [ZIP_HEADER, FINAL])]
        for data, expected in cases:
            pack = os.path.join(self.dir, "bad.bin")
            open(pack, "wb").write(data)
            rc, lines = self.expand(pack)
            self.assertEqual((rc, lines), (1, expected), data[:8])
        self.assertEqual(tree(self.out)[0], {})

    def test_mutated_packs_end_with_a_message(self):
        """Truncated and bit-flipped real packs: the Part's messages and exit 1 (or 0), never a crash or hang."""
        src = self.info_zip_source()
        pack = os.path.join(self.dir, "seed.zip")
        subprocess.run(["zip", "-q", "-r", pack, "."], cwd=src, check=True, timeout=60)
        seed = open(pack, "rb").read()
        rng = random.Random(7)
        deadline = time.monotonic() + 15
        runs = 0
        while time.monotonic() < deadline:
            data = bytearray(seed)
            if runs % 3 == 0:
                data = data[:rng.randrange(4, len(data))]
            else:
                for _ in range(rng.randint(1, 6)):
                    data[rng.randrange(4, len(data))] ^= 1 << rng.randrange(8)
            mutated = os.path.join(self.dir, "mutated.zip")
            open(mutated, "wb").write(bytes(data))
            rc, lines = self.expand(mutated, os.path.join(self.out, str(runs)))
            self.assertIn(rc, (0, 1), lines)
            if rc == 1:
                self.assertTrue(lines, "a failed check says why")
                self.assertTrue(FINAL not in lines or lines[-1] == FINAL, lines)
            runs += 1
        self.assertGreater(runs, 10)
        self.assertOnlyOut()

    # --- structured storage ---------------------------------------------------------------------
    def make_chm(self, content=None, name="pack"):
        src = os.path.join(self.dir, "src" if name == "pack" else "src-" + name)
        content = content or {"index.html": b"<html><body>pack</body></html>", "sub/b.bin": rand_bytes(70000, 9),
                              "sub/empty.txt": b"", "sub/deeper/c.txt": b"deep\n", "top.txt": b"top"}
        for rel, data in content.items():
            os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
            open(os.path.join(src, rel), "wb").write(data)
        open(os.path.join(src, "p.hhp"), "w").write(
            "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=pack.chm\nDefault topic=index.html\nTitle=Pack\n\n"
            "[FILES]\n" + "\n".join(content) + "\n")
        subprocess.run(["chmcmd", "p.hhp"], cwd=src, check=True, timeout=60, stdout=subprocess.DEVNULL)
        pack = os.path.join(self.dir, name + ".chm")
        shutil.move(os.path.join(src, "pack.chm"), pack)
        return pack, {rel.replace("/", os.sep): data for rel, data in content.items()}

    def test_storage_pack(self):
        pack, content = self.make_chm()
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (0, []))
        files, folders = tree(self.out)
        for rel, data in content.items():
            self.assertEqual(files.get(rel), data, rel)
        self.assertEqual(files["ProductContent.chm"], open(pack, "rb").read())
        self.assertIn(os.path.join("sub", "deeper"), folders)
        before = write_times(self.out)
        time.sleep(0.05)
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(write_times(self.out), before, "a second expansion writes nothing")
        # A file of the stream's size stays, one of another size is replaced.
        open(os.path.join(self.out, "top.txt"), "wb").write(b"TOP")
        open(os.path.join(self.out, "sub", "deeper", "c.txt"), "wb").write(b"x")
        self.assertEqual(self.expand(pack), (0, []))
        files, _ = tree(self.out)
        self.assertEqual(files["top.txt"], b"TOP")
        self.assertEqual(files[os.path.join("sub", "deeper", "c.txt")], b"deep\n")

    def test_damaged_storage_pack(self):
        pack, _ = self.make_chm()
        damaged = os.path.join(self.dir, "damaged.chm")
        open(damaged, "wb").write(open(pack, "rb").read()[:120])
        rc, lines = self.expand(damaged)
        self.assertEqual(rc, 1)
        self.assertEqual(len(lines), 2, lines)
        # The HRESULT report: the text, a line break, and the (here absent) error description.
        # The path the user gave, not the short form the storage was opened by.
        self.assertEqual(lines[0], "Error: Could not open the structured document storage on the product pack at "
                                   "\u201c%s\\ProductContent.chm\u201d.\n" % win(self.out))
        self.assertEqual(lines[1], FINAL)

    def test_storage_element_named_parent_is_refused(self):
        """chmcmd stores "../outside.txt" of its file list as a sub-storage named ".."."""
        src = os.path.join(self.dir, "src", "in")
        os.makedirs(src)
        with open(os.path.join(src, "index.html"), "w") as f:
            f.write("<html></html>")
        with open(os.path.join(self.dir, "src", "outside.txt"), "w") as f:
            f.write("outside")
        with open(os.path.join(src, "p.hhp"), "w") as f:
            f.write("[OPTIONS]\nCompiled file=pack.chm\nDefault topic=index.html\n\n[FILES]\nindex.html\n../outside.txt\n")
        subprocess.run(["chmcmd", "p.hhp"], cwd=src, check=True, timeout=60, stdout=subprocess.DEVNULL)
        pack = os.path.join(self.dir, "pack.chm")
        shutil.move(os.path.join(src, "pack.chm"), pack)
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (1, ["Error: The product content entry \u201c..\u201d does not name a file inside the "
                                           "product content folder, so it is skipped."]))
        files, _ = tree(self.out)
        self.assertIn("index.html", files)
        self.assertNotIn("outside.txt", os.listdir(self.dir))
        self.assertEqual([k for k in files if "outside" in k], [])
        self.assertOnlyOut()

    # --- packs that lie -------------------------------------------------------------------------
    def test_damaged_storage_packs_fail_and_put_no_wrong_file_in_place(self):
        pack, content = self.make_chm()
        data = open(pack, "rb").read()
        control = data.find(b"LZXC")
        self.assertGreater(control, 0, "chmcmd writes an LZX control block")
        cases = [("cut%d" % tenths, data[:len(data) * tenths // 10]) for tenths in range(1, 10)]
        for offset, value in ((4, 1), (8, 4), (12, 0x40), (8, 0)):
            changed = bytearray(data)
            struct.pack_into("<I", changed, control + offset, value)
            cases.append(("control%d-%d" % (offset, value), bytes(changed)))
        for name, damaged in cases:
            path = os.path.join(self.dir, name + ".chm")
            open(path, "wb").write(damaged)
            out = os.path.join(self.out, name)
            rc, lines = self.expand(path, out)
            self.assertEqual(rc, 1, (name, lines))
            self.assertTrue(lines and lines[0].startswith("Error: "), (name, lines))
            for rel, got in tree(out)[0].items():
                if rel in content:
                    self.assertEqual(got, content[rel], "a file put in place is the stream's whole content: %s %s" % (name, rel))
                self.assertFalse(rel.startswith(".~pc") or os.sep + ".~pc" in rel, "no staging file is left: %s" % rel)

    def test_mutated_storage_packs_end_with_a_message(self):
        """Flipped and cut chmcmd packs: exit 0 or 1 with messages, never a crash or a hang."""
        pack, _ = self.make_chm()
        seed = open(pack, "rb").read()
        rng = random.Random(11)
        for run in range(30):
            data = bytearray(seed)
            if run % 3 == 0:
                data = data[:rng.randrange(64, len(data))]
            else:
                start = rng.randrange(64, len(data) - 64)
                for i in range(start, start + 64):
                    data[i] ^= 0xFF
            mutated = os.path.join(self.dir, "mutated.chm")
            open(mutated, "wb").write(bytes(data))
            rc, lines = self.expand(mutated, os.path.join(self.out, str(run)))
            self.assertIn(rc, (0, 1), lines)
            if rc == 1:
                self.assertTrue(lines, "a failed check says why (run %d)" % run)
        self.assertOnlyOut()

    def test_failed_files_inside_a_nuget_package_fail_the_pack(self):
        package = raw_zip(os.path.join(self.dir, "t.nupkg"), [
            {"name": b"lib/net45/Good.dll", "data": b"good"},
            {"name": b"lib/net45/Crc.dll", "data": b"crc!", "crc": 1},
            {"name": b"lib/net45/Bzip2.dll", "data": b"BZh91AY&SY", "method": 12},
            {"name": b"lib/net45/Secret.dll", "data": b"x" * 20, "flags": 0x801},
            {"name": b"lib/net45/After.dll", "data": b"after"},
        ])
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("Tools.(PCFAction ExpandNuget).nupkg", open(package, "rb").read())])
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(tree(self.out)[0], {"Good.dll": b"good", "After.dll": b"after"})
        decompressing = "Error: Error decompressing the zip entry \u201clib/net45/%s\u201d while expanding the product content pack. %s"
        self.assertEqual(lines, [decompressing % ("Crc.dll", "Zip-bug: an internal error during flation"),
                                 decompressing % ("Bzip2.dll", "Zipfile is corrupt or not a zipfile"),
                                 decompressing % ("Secret.dll", "Correct password required")])

    def test_the_tool_fails_a_pack_it_reported_anything_about(self):
        cases = {
            "lower case flag": [("a.(PCFAction savefile).txt", b"a")],
            "misspelt flag": [("a.(PCFAction SaveFiel).txt", b"a")],
            "duplicate": [("a.(PCFAction SaveFile).txt", b"a"), ("A.(PCFAction SaveFile).TXT", b"b")],
            "unsafe name": [("CON.(PCFAction SaveFile).txt", b"a")],
        }
        for name, entries in cases.items():
            pack = make_zip(os.path.join(self.dir, "pack.zip"), entries + [("fine.(PCFAction SaveFile).txt", b"fine")])
            rc, lines = self.expand(pack, os.path.join(self.out, name))
            self.assertEqual((rc, len(lines)), (1, 1), (name, lines))
            self.assertEqual(tree(os.path.join(self.out, name))[0].get("fine.txt"), b"fine", name)
        rc, lines = run_tool("list", win(make_zip(os.path.join(self.dir, "flag.zip"), cases["misspelt flag"])))
        self.assertEqual(rc, 1, lines)
        self.assertIn("Error: Cannot parse the PCFAction encoded file name \u201ca.(PCFAction SaveFiel).txt\u201d. Unknown flag value "
                      "\u201cSaveFiel\u201d.", lines)

    def test_long_entry_names_are_refused_not_cut(self):
        long_unflagged = "notes/" + "u" * 300 + ".txt"
        for length in (260, 286):
            name = "docs/" + "d" * (length - 30) + ".(PCFAction SaveFile).pdf"
            self.assertEqual(len(name), length)
            pack = make_zip(os.path.join(self.dir, "pack.zip"), [(long_unflagged, b"never written"), ("fine.(PCFAction SaveFile).txt", b"fine"),
                                                                 (name, b"pdf")])
            out = os.path.join(self.out, str(length))
            rc, lines = self.expand(pack, out)
            self.assertEqual(rc, 1, lines)
            self.assertEqual(lines, ["Error: The product content entry \u201c%s\u201d has a name of %d characters, longer than the 259 a "
                                     "product content name can have, so it is not expanded." % (name, length)])
            self.assertEqual(tree(out)[0], {"fine.txt": b"fine"}, "nothing is written under a cut name")

    def test_nuget_names_outside_ascii_keep_their_characters(self):
        names = ["a\u012fb.dll", "\u0141.dll", "caf\u00e9.dll", "%C3%A9t%C3%A9.dll"]
        package = make_zip(os.path.join(self.dir, "p.nupkg"), [("lib/net45/" + n, n.encode()) for n in names])
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("P.(PCFAction ExpandNuget).nupkg", open(package, "rb").read())])
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(tree(self.out)[0], {"a\u012fb.dll": "a\u012fb.dll".encode(), "\u0141.dll": "\u0141.dll".encode(),
                                             "caf\u00e9.dll": "caf\u00e9.dll".encode(), "\u00e9t\u00e9.dll": b"%C3%A9t%C3%A9.dll"})

    def test_legacy_names_are_read_in_code_page_437(self):
        pack = raw_zip(os.path.join(self.dir, "pack.zip"), [
            {"name": b"Gr\x81\xe1e.(PCFAction SaveFile).txt", "data": b"1", "flags": 0},
            {"name": b"\x8e.(PCFAction SaveFile).txt", "data": b"2", "flags": 0},
            {"name": b"\x99.(PCFAction SaveFile).txt", "data": b"3", "flags": 0},
            {"name": "caf\u00e9.(PCFAction SaveFile).txt".encode(), "data": b"4", "flags": 0},  # UTF-8 without the flag
        ])
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(tree(self.out)[0], {"Gr\u00fc\u00dfe.txt": b"1", "\u00c4.txt": b"2", "\u00d6.txt": b"3", "caf\u00e9.txt": b"4"})

    def test_targets_are_told_apart_as_the_file_system_does(self):
        pairs = [("Stra\u00dfe", "Strasse"), ("ab", "a\u00adb"), ("k", "\u212a"), ("caf\u00e9", "cafe\u0301")]
        entries = [(n + ".(PCFAction SaveFile).txt", n.encode()) for pair in pairs for n in pair]
        pack = make_zip(os.path.join(self.dir, "pack.zip"), entries + [("Lib/A.(PCFAction SaveFile).dll", b"A"),
                                                                       ("lib/a.(PCFAction SaveFile).DLL", b"a")])
        rc, lines = self.expand(pack)
        self.assertEqual(lines, ["Error: Error expanding the product content pack. The file name \u201c%s\\lib\\a.DLL\u201d is "
                                 "targeted by more than one product content file." % win(self.out)])
        files = tree(self.out)[0]
        for pair in pairs:
            for n in pair:
                self.assertEqual(files.get(n + ".txt"), n.encode(), "both names of %r are written" % (pair,))

    def test_a_short_alias_of_a_written_file_is_the_same_target(self):
        first = make_zip(os.path.join(self.dir, "first.zip"), [("LongFileName.(PCFAction SaveFile).txt", b"long name")])
        self.assertEqual(self.expand(first), (0, []))
        # The alias the system gives the file (Wine always makes one; Windows where 8.3 names are on).
        listing = winerun.run(["wine", "cmd", "/c", "dir", "/x", win(self.out)], WORK, RUN_TIMEOUT)[1].decode("utf-8", "replace")
        aliases = [line.split()[-2] for line in listing.splitlines() if line.strip().endswith("LongFileName.txt") and "~" in line]
        self.assertEqual(len(aliases), 1, listing)
        stem, extension = aliases[0].rsplit(".", 1)
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("LongFileName.(PCFAction SaveFile).txt", b"long name"),
                                                             ("%s.(PCFAction SaveFile).%s" % (stem, extension), b"alias content")])
        self.assertEqual(self.expand(pack), (1, ["Error: Error expanding the product content pack. The file name \u201c%s\\%s\u201d "
                                                 "is targeted by more than one product content file." % (win(self.out), aliases[0])]))
        self.assertEqual(tree(self.out)[0], {"LongFileName.txt": b"long name"})

    def test_overlapping_entries_are_refused_before_anything_is_written(self):
        data = rand_bytes(100000, 21)
        bomb = [{"name": b"a0.(PCFAction SaveFile).bin", "data": data}] + [
            {"name": b"a%d.(PCFAction SaveFile).bin" % i, "data": data, "data_of": 0} for i in range(1, 4)]
        into_directory = [{"name": b"first.(PCFAction SaveFile).bin", "data": b"first"},
                          {"name": b"b.(PCFAction SaveFile).bin", "data": data, "packed": len(data) + 40}]
        package = raw_zip(os.path.join(self.dir, "bomb.nupkg"), [{"name": b"lib/net45/a%d.dll" % i, "data": data, **({"data_of": 0} if i else {})}
                                                                 for i in range(4)])
        in_package = [{"name": b"first.(PCFAction SaveFile).bin", "data": b"first"},
                      {"name": b"B.(PCFAction ExpandNuget).nupkg", "data": open(package, "rb").read()}]
        overlap = "Error: The ZIP container %s is damaged: the data of its entry \u201c%s\u201d overlaps another entry or the central directory, so nothing of it is expanded."
        cases = [("bomb", bomb, overlap % ("of the product content pack", "a0.(PCFAction SaveFile).bin"), {}),
                 ("into directory", into_directory, overlap % ("of the product content pack", "b.(PCFAction SaveFile).bin"), {}),
                 ("in a package", in_package, overlap % ("\u201cB.nupkg\u201d", "lib/net45/a0.dll"), {"first.bin": b"first"})]
        for name, entries, message, written in cases:
            pack = raw_zip(os.path.join(self.dir, "pack.zip"), entries)
            out = os.path.join(self.out, name)
            rc, lines = self.expand(pack, out)
            self.assertEqual((rc, lines), (1, [message]), name)
            self.assertEqual(tree(out)[0], written, name)

    def test_nuget_packages_in_memory_are_bounded(self):
        cases = [(300000000, "Error: The Nuget package \u201cBig.nupkg\u201d is larger than 268435456 bytes, the most that is "
                             "expanded as a Nuget, so it is not expanded."),
                 (0x80000000, "Error: The product content entry \u201cBig.(PCFAction ExpandNuget).nupkg\u201d is 2 GiB or larger, "
                              "more than a product content file can be, so it is not expanded."),
                 (200000000, "Error: Could not read the ZIP entry \u201cBig.nupkg\u201d of the product content pack. Zip-bug: an "
                             "internal error during flation")]
        for size, message in cases:
            pack = raw_zip(os.path.join(self.dir, "pack.zip"), [{"name": b"Big.(PCFAction ExpandNuget).nupkg", "data": b"PK\x03\x04" * 250,
                                                                 "size": size}])
            self.assertEqual(self.expand(pack), (1, [message]), size)

    def test_entries_of_2_gib_and_packs_over_4_gib_are_refused(self):
        pack = raw_zip(os.path.join(self.dir, "pack.zip"), [{"name": b"fine.(PCFAction SaveFile).txt", "data": b"fine"},
                                                            {"name": b"huge.(PCFAction SaveFile).bin", "data": b"\0" * 1000,
                                                             "size": 0x80000000}])
        self.assertEqual(self.expand(pack), (1, ["Error: The product content entry \u201chuge.(PCFAction SaveFile).bin\u201d is "
                                                 "2 GiB or larger, more than a product content file can be, so it is not expanded."]))
        self.assertEqual(tree(self.out)[0], {"fine.txt": b"fine"}, "nothing is staged for the large entry")
        sparse = os.path.join(self.dir, "huge.bin")
        with open(sparse, "wb") as f:
            f.write(b"PK\x03\x04")
            f.truncate(4 * 1024 ** 3 + 100)
        try:
            self.assertEqual(self.expand(sparse, os.path.join(self.out, "huge")),
                             (1, ["Error: The pack file \u201c%s\u201d is larger than 4 GiB, more than a product content pack can be." % win(sparse)]))
        finally:
            os.remove(sparse)

    def long_folder(self, length, create=True):
        """A folder below the test's own whose Windows path has exactly `length` characters."""
        folder = self.dir
        # Stop one short, so that the last part has at least one character whatever this folder's length.
        while len(win(folder)) + 52 < length:
            folder = os.path.join(folder, "f" * 50)
        folder = os.path.join(folder, "g" * (length - len(win(folder)) - 1))
        self.assertEqual(len(win(folder)), length)
        os.makedirs(folder if create else os.path.dirname(folder), exist_ok=True)
        return folder

    def assertNoFolderBut(self, top, allowed):
        for root, dirs, _ in os.walk(top):
            for d in dirs:
                path = win(os.path.join(root, d))
                self.assertTrue(any(a == path or a.startswith(path + "\\") for a in allowed), "a stray folder: %s" % path)

    def test_long_target_paths_are_refused_up_front(self):
        pack, content = self.make_chm()
        # The content folder itself does not fit: nothing is made of it.
        folder = self.long_folder(252, create=False)
        rc, lines = self.expand(pack, folder)
        self.assertEqual((rc, lines), (1, ["Error: The product content path \u201c%s\u201d is too long: expanding it needs a path "
                                           "of 252 characters, and at most 247 can be used." % win(folder)]))
        self.assertEqual(os.listdir(os.path.dirname(folder)), [])
        # The storage's own cache copy does not fit: the storage is not opened at some other file.
        folder = self.long_folder(245)
        rc, lines = self.expand(pack, folder)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(lines, ["Error: The product content path \u201c%s\\ProductContent.chm\u201d is too long: expanding it needs a "
                                 "path of 271 characters, and at most 259 can be used." % win(folder), FINAL])
        self.assertEqual(os.listdir(folder), [])
        # Deep streams do not fit: refused by their path, with no folder cut short by the system.
        folder = self.long_folder(228)
        rc, lines = self.expand(pack, folder)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], "^Error: The product content path \u201c%s\\\\sub\\\\[^\u201d]*\u201d is too long: " % re.escape(win(folder)))
        self.assertNoFolderBut(folder, [win(folder) + "\\sub\\deeper"])
        # A ZIP entry deep below a long folder.
        folder = self.long_folder(200)
        deep = "d/" * 30 + "x.(PCFAction SaveFile).txt"
        zpack = make_zip(os.path.join(self.dir, "pack.zip"), [("fine.(PCFAction SaveFile).txt", b"fine"), (deep, b"x")])
        rc, lines = self.expand(zpack, folder)
        target = win(folder) + "\\" + "d\\" * 30 + "x.txt"
        staging = len(target) - len("x.txt") + len(".~pc12345678-12345678.tmp")  # the file is written beside its target first
        self.assertEqual((rc, lines), (1, ["Error: The product content path \u201c%s\u201d is too long: expanding it needs a path of %d "
                                           "characters, and at most 259 can be used." % (target, staging)]))
        self.assertEqual(tree(folder)[0], {"fine.txt": b"fine"})
        self.assertNoFolderBut(folder, [])

    def test_a_zip_that_opened_is_not_said_to_be_unopenable(self):
        pack = raw_zip(os.path.join(self.dir, "pack.zip"), [{"name": b"crc.(PCFAction SaveFile).txt", "data": b"data", "crc": 7}])
        self.assertEqual(self.expand(pack), (1, ["Error: Error decompressing the zip entry \u201ccrc.(PCFAction SaveFile).txt\u201d "
                                                 "while expanding the product content pack. Zip-bug: an internal error during flation"]))
        self.assertEqual(tree(self.out)[0], {})

    def test_entry_counts_around_65535(self):
        for count in (65534, 65535, 65536):
            pack = os.path.join(self.dir, "pack%d.zip" % count)
            with zipfile.ZipFile(pack, "w", zipfile.ZIP_STORED) as z:
                z.writestr("first.(PCFAction SaveFile).txt", b"first")
                for i in range(count - 2):
                    z.writestr("e%05d" % i, b"")
                z.writestr("last.(PCFAction SaveFile).txt", b"last")
            out = os.path.join(self.out, str(count))
            self.assertEqual(self.expand(pack, out), (0, []), count)
            self.assertEqual(tree(out)[0], {"first.txt": b"first", "last.txt": b"last"}, count)
            os.remove(pack)

    # --- crash safety and concurrency -----------------------------------------------------------
    def concurrency_pack(self):
        entries = [("f%03d.(PCFAction SaveFile).bin" % i, rand_bytes(200000 + i, 100 + i)) for i in range(150)]
        pack = make_zip(os.path.join(self.dir, "pack.zip"), entries, zipfile.ZIP_STORED)
        return pack, {"f%03d.bin" % i: data for i, (_, data) in enumerate(entries)}

    def test_two_processes_expand_the_same_pack_at_once(self):
        pack, expected = self.concurrency_pack()
        outs = [os.path.join(self.dir, "concurrent-%d.txt" % i) for i in range(2)]
        procs = []
        for path in outs:
            with open(path, "wb") as out:
                procs.append(subprocess.Popen(["wine", TOOL, "expand", win(pack), win(self.out)], stdout=out,
                                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
        for proc, path in zip(procs, outs):
            self.assertEqual(proc.wait(timeout=RUN_TIMEOUT), 0, read_output(read_bytes(path)))
            self.assertEqual(read_output(read_bytes(path)), [])
        self.assertEqual(tree(self.out)[0], expected)

    def test_killed_expansion_is_completed_by_the_next(self):
        pack, expected = self.concurrency_pack()
        proc = subprocess.Popen(["wine", TOOL, "expand", win(pack), win(self.out)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and len([n for n in os.listdir(self.out) if n.endswith(".bin")] if os.path.isdir(self.out) else []) < 20:
            time.sleep(0.01)
        proc.kill()
        proc.wait(timeout=60)
        for name, data in tree(self.out)[0].items():
            if not name.startswith(".~pc"):
                self.assertEqual(data, expected[name], "a file under its final name is complete: " + name)
        # A staging file of a process that no longer runs, in a folder below as well.
        os.makedirs(os.path.join(self.out, "sub"), exist_ok=True)
        open(os.path.join(self.out, "sub", ".~pcfffff0-1.tmp"), "wb").write(b"left behind")
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(tree(self.out)[0], expected, "the next start completes the files and removes the staging files left")

    # --- links inside the content folder -------------------------------------------------------
    # Under Wine a Unix symbolic link to a folder is a reparse point; one to a file shows as a plain
    # file, and junctions or Windows symbolic links can't be made at all.
    def refused(self, target, link):
        return ("Error: Could not open the product content file \u201c%s\u201d for writing. The path \u201c%s\u201d inside the "
                "product content folder is a symbolic link or another reparse point, which the expansion does not follow."
                % (win(target), win(link)))

    def test_a_linked_folder_inside_the_content_folder_is_refused_and_receives_nothing(self):
        package = make_zip(os.path.join(self.dir, "p.nupkg"), [("lib/net45/A.dll", b"A"), ("lib/net45/B.dll", b"B")])
        with open(package, "rb") as f:
            package_bytes = f.read()
        deeper = make_zip(os.path.join(self.dir, "de.nupkg"), [("lib/net45/de/A.dll", b"A"), ("lib/net45/de/B.dll", b"B")])
        with open(deeper, "rb") as f:
            deeper_bytes = f.read()
        # name: (entries, real folders made first, linked folder, what the link's target holds already (None: a
        # folder), refused targets)
        cases = {
            "top": ([("Plugins/Tools.(PCFAction SaveFile).dll", b"tools")], [], "Plugins", {}, ["Plugins/Tools.dll"]),
            "deeper": ([("Plugins/deep/x.(PCFAction SaveFile).bin", b"x")], ["Plugins"], "Plugins/deep", {}, ["Plugins/deep/x.bin"]),
            "missing below": ([("Plugins/new/x.(PCFAction SaveFile).bin", b"x")], [], "Plugins", {}, ["Plugins/new/x.bin"]),
            # Up to date by size in the link's target: the link is refused on every start, not only when writing.
            "warm": ([("Plugins/Tools.(PCFAction SaveFile).dll", b"tools")], [], "Plugins", {"Tools.dll": b"TOOLS"},
                     ["Plugins/Tools.dll"]),
            "nuget": ([("first.(PCFAction SaveFile).txt", b"first"), ("Lib/P.(PCFAction ExpandNuget).nupkg", package_bytes)],
                      [], "Lib", {}, ["Lib/A.dll", "Lib/B.dll"]),
            # The plain folder below the link is not taken as checked for the next file.
            "nuget below": ([("Lib/P.(PCFAction ExpandNuget).nupkg", deeper_bytes)], [], "Lib", {"de": None},
                            ["Lib/de/A.dll", "Lib/de/B.dll"]),
        }
        for name, (entries, real, linked, planted, targets) in cases.items():
            with self.subTest(name):
                case = os.path.join(self.dir, name.replace(" ", "-"))
                out, victim = os.path.join(case, "out"), os.path.join(case, "victim")
                os.makedirs(victim)
                for rel, data in planted.items():
                    if data is None:
                        os.makedirs(os.path.join(victim, rel))
                    else:
                        open(os.path.join(victim, rel), "wb").write(data)
                for rel in real:
                    os.makedirs(os.path.join(out, rel))
                os.makedirs(os.path.dirname(os.path.join(out, linked)), exist_ok=True)
                os.symlink(victim, os.path.join(out, linked))
                pack = make_zip(os.path.join(case, "pack.zip"), entries)
                rc, lines = self.expand(pack, out)
                self.assertEqual(rc, 1, lines)
                link = os.path.join(out, linked)
                self.assertEqual(lines, [self.refused(os.path.join(out, t), link) for t in targets])
                self.assertEqual(tree(victim), ({k: v for k, v in planted.items() if v is not None},
                                                {k for k, v in planted.items() if v is None}), "the link's target receives nothing")
                self.assertTrue(os.path.islink(link))
                if name == "nuget":
                    self.assertEqual(open(os.path.join(out, "first.txt"), "rb").read(), b"first", "files off the link are written")

    def test_a_file_link_is_replaced_never_written_through(self):
        """Wine shows a Unix link to a file as a plain file: in a folder no pack filled, it is replaced by
        the new file (staged and renamed onto the link) whatever its size. Neither writes into the link's
        target."""
        victim = os.path.join(self.dir, "victim.txt")
        open(victim, "wb").write(b"secret")
        os.makedirs(self.out)
        for name in ("other.txt", "same.txt"):
            os.symlink(victim, os.path.join(self.out, name))
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("other.(PCFAction SaveFile).txt", b"new content"),
                                                             ("same.(PCFAction SaveFile).txt", b"SECRET")])
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(open(victim, "rb").read(), b"secret", "the link's target is unchanged")
        other = os.path.join(self.out, "other.txt")
        self.assertFalse(os.path.islink(other), "the file link is replaced by the file")
        self.assertEqual(open(other, "rb").read(), b"new content")
        # A folder no pack filled trusts no size: the link of the entry's size is replaced as well.
        same = os.path.join(self.out, "same.txt")
        self.assertFalse(os.path.islink(same))
        self.assertEqual(open(same, "rb").read(), b"SECRET")

    def test_dangling_links_create_nothing_where_they_point(self):
        """Wine shows a dangling link as missing: a file link is replaced by the file, and the folders of
        a dangling folder link are not made (the file then can't be created)."""
        os.makedirs(self.out)
        os.symlink(os.path.join(self.dir, "nowhere"), os.path.join(self.out, "Plugins"))
        os.symlink(os.path.join(self.dir, "nofile"), os.path.join(self.out, "b.txt"))
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("b.(PCFAction SaveFile).txt", b"bbb"),
                                                             ("Plugins/a.(PCFAction SaveFile).txt", b"aaa")])
        rc, lines = self.expand(pack)
        self.assertEqual((rc, lines), (1, ["Error: Could not open the product content file \u201c%s\\Plugins\\a.txt\u201d for "
                                           "writing. File not found. (2)" % win(self.out)]))
        self.assertEqual(sorted(os.listdir(self.dir)), ["out", "pack.zip"], "nothing is made where the links point")
        self.assertEqual(open(os.path.join(self.out, "b.txt"), "rb").read(), b"bbb")
        self.assertFalse(os.path.islink(os.path.join(self.out, "b.txt")))

    def test_a_link_under_a_staging_name_is_never_written_through(self):
        """The staging name is predictable (process id and a count); links planted under the first
        name of every process id Wine hands out here must not receive the file."""
        victim = os.path.join(self.dir, "victim.txt")
        open(victim, "wb").write(b"secret")
        os.makedirs(self.out)
        for pid in range(0, 0x2000, 4):
            os.symlink(victim, os.path.join(self.out, ".~pc%x-1.tmp" % pid))
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [("a.(PCFAction SaveFile).txt", b"new content")])
        self.assertEqual(self.expand(pack), (0, []))
        self.assertEqual(open(victim, "rb").read(), b"secret", "the link's target is unchanged")
        self.assertEqual(open(os.path.join(self.out, "a.txt"), "rb").read(), b"new content")
        self.assertFalse(os.path.islink(os.path.join(self.out, "a.txt")))
        # Under staging names of processes that no longer run, the links count as files left behind: they
        # are removed, never what they lead to.
        # Those of processes that still run (Wine's own services) stay.
        left = [n for n in os.listdir(self.out) if n.startswith(".~pc")]
        self.assertLess(len(left), 0x2000 // 8, "the links of processes that ended are removed: %s" % left)
        self.assertTrue(all(os.path.islink(os.path.join(self.out, n)) for n in left), "no staging file is left")

    def test_a_linked_folder_is_not_entered_by_a_storage_pack(self):
        pack, content = self.make_chm()
        victim = os.path.join(self.dir, "victim")
        os.makedirs(victim)
        os.makedirs(self.out)
        os.symlink(victim, os.path.join(self.out, "sub"))
        rc, lines = self.expand(pack)
        self.assertEqual(rc, 1, lines)
        self.assertEqual(lines, ["Error: The path \u201c%s\\sub\u201d inside the product content folder is a symbolic link or "
                                 "another reparse point, which the expansion does not follow." % win(self.out)])
        self.assertEqual(os.listdir(victim), [], "the link's target receives nothing")

    # --- list -----------------------------------------------------------------------------------
    def test_list(self):
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("Plugins/", None),
            ("Plugins/Tools.(PCFAction SaveFile ExpandNuget).nupkg", b"12345"),
            ("/abs/Readme.(PCFAction).txt", b"r"),
        ])
        rc, lines = run_tool("list", win(pack))
        self.assertEqual(rc, 0)
        self.assertEqual(lines, [
            "Index\tSize\tFlags\tName\tEntry",
            "0\t0\tdirectory\tPlugins/\tPlugins/",
            "1\t5\tSaveFile ExpandNuget\tPlugins\\Tools.nupkg\tPlugins/Tools.(PCFAction SaveFile ExpandNuget).nupkg",
            "2\t1\t-\tabs\\Readme.txt\tabs/Readme.(PCFAction).txt",
        ])

    def test_output_through_a_pipe_is_utf8_and_utf16_on_request(self):
        # A build log's view: the tool's output piped on, as `wine LauncherPack.exe list pack.zip | grep SaveFile`.
        pack = make_zip(os.path.join(self.dir, "pack.zip"), [
            ("Gr\u00fc\u00dfe.(PCFAction SaveFile).txt", b"g"),
            ("Plugins/Tools.(PCFAction SaveFile).dll", b"t"),
            ("Readme.(PCFAction).txt", b"r"),
        ])
        missing = os.path.join(self.dir, "missing.zip")
        listed = ["Index\tSize\tFlags\tName\tEntry",
                  "0\t1\tSaveFile\tGr\u00fc\u00dfe.txt\tGr\u00fc\u00dfe.(PCFAction SaveFile).txt",
                  "1\t1\tSaveFile\tPlugins\\Tools.dll\tPlugins/Tools.(PCFAction SaveFile).dll",
                  "2\t1\t-\tReadme.txt\tReadme.(PCFAction).txt"]
        cases = [
            # (tool arguments, shell after the pipe, exit code, bytes expected)
            (["list", win(pack)], "grep SaveFile", 0, "".join(l + "\r\n" for l in listed[1:3]).encode("utf-8")),
            (["list", win(pack)], "cat", 0, "".join(l + "\r\n" for l in listed).encode("utf-8")),
            (["list", win(missing)], "cat", 1, "Error: Could not read the pack file \u201c%s\u201d." % win(missing)),
            (["--utf16", "list", win(pack)], "cat", 0, b"\xff\xfe" + "".join(l + "\r\n" for l in listed).encode("utf-16-le")),
        ]
        # The prefix's own processes start with their output away, never holding the pipe open.
        winerun.run(["wine", "cmd", "/c", "exit", "0"], WORK, RUN_TIMEOUT)
        for args, after, rc, expected in cases:
            with self.subTest(args=args, after=after):
                done = subprocess.run(["bash", "-c", 'set -o pipefail; wine "$@" 2>/dev/null | ' + after, "_", TOOL, *args],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=RUN_TIMEOUT)
                self.assertEqual(done.returncode, rc, done.stdout[:300])
                if isinstance(expected, bytes):
                    self.assertEqual(done.stdout, expected)
                else:
                    lines = read_output(done.stdout)
                    self.assertTrue(lines and lines[0].startswith(expected), lines)
                    self.assertIn(expected.encode("utf-8"), done.stdout, "the quotes are UTF-8")


if __name__ == "__main__":
    warnings.simplefilter("ignore", ResourceWarning)
    if not TOOL:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v"], warnings="ignore")
