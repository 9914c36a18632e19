#!/usr/bin/env python3
"""Writes the product resources of one launcher as files for the resource script, byte for byte
as `LauncherPack brand` writes them: identity texts (UTF-16LE, no NUL), build identities, the
version block and the stuffed command line.

Usage: make_resources.py OUT_DIR --product P --company C --version A.B.C.D --arch x64|x86
           --file-name NAME.exe --compilation TEXT [--arg ARGUMENT]...
"""
import argparse
import hashlib
import os
import struct
import sys


def text(value):
    return value.encode("utf-16-le")


def align4(data):
    return data + b"\0" * (-len(data) % 4)


def node(key, value, value_length, is_text, children=()):
    body = align4(b"\0" * 6 + text(key) + b"\0\0") + value
    for child in children:
        body = align4(body) + child
    return struct.pack("<HHH", len(body), value_length, 1 if is_text else 0) + body[6:]


def string_node(key, value):
    return node(key, text(value) + b"\0\0", len(value) + 1, True)


def version_block(version, company, product, description, file_name, product_version):
    high, low = (version[0] << 16) | version[1], (version[2] << 16) | version[3]
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, high, low, high, low, 0x3F, 0, 0x00040004, 1, 0, 0, 0)
    strings = [string_node("CompanyName", company), string_node("FileDescription", description),
               string_node("FileVersion", ".".join(map(str, version))), string_node("InternalName", product),
               string_node("OriginalFilename", file_name), string_node("ProductName", product),
               string_node("ProductVersion", product_version)]
    table = node("040904B0", b"", 0, True, strings)
    var = node("VarFileInfo", b"", 0, True, [node("Translation", struct.pack("<I", 0x04B00409), 4, False)])
    return node("VS_VERSION_INFO", fixed, len(fixed), False, [node("StringFileInfo", b"", 0, True, [table]), var])


def parse_version(value):
    parts = value.split(".")
    if not 1 <= len(parts) <= 4 or not all(p.isdigit() and len(p) <= 5 and int(p) <= 65535 for p in parts):
        sys.exit("make_resources.py: the version %r is not A.B.C.D with parts from 0 to 65535" % value)
    return [int(p) for p in parts] + [0] * (4 - len(parts))


def write_if_changed(path, data):
    # An unchanged file keeps its time, so the launcher is not relinked for nothing.
    if os.path.exists(path) and open(path, "rb").read() == data:
        return
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    for name in ("product", "company", "version", "arch", "file-name", "compilation"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--arg", action="append", default=None)
    options = parser.parse_args()
    version = parse_version(options.version)
    four, semantic = ".".join(map(str, version)), ".".join(map(str, version[:3]))
    description = "%s launcher (%s)" % (options.product, "x86-64" if options.arch == "x64" else "i386")
    files = {
        "ProductVersion4.bin": text(four),
        "ProductName.bin": text(options.product),
        "CompanyName.bin": text(options.company),
        "ProductVersionSemantic.bin": text(semantic),
        "Identity.bin": hashlib.sha256(("%s %s %s %s build identity" % (options.company, options.product, semantic,
                                                                           options.arch)).encode("utf-8")).digest(),
        "CompilationIdentity.bin": hashlib.sha256(options.compilation.encode("utf-8")).digest(),
        "VersionBlock.bin": version_block(version, options.company, options.product, description, options.file_name, semantic),
    }
    if options.arg:
        files["StuffedCommandLine.bin"] = b"".join(text(a) + b"\0\0" for a in options.arg)
    os.makedirs(options.out_dir, exist_ok=True)
    for name, data in files.items():
        write_if_changed(os.path.join(options.out_dir, name), data)


if __name__ == "__main__":
    main()
