#!/usr/bin/env python3
"""Writes a plain PNG of one colour for the splash tests: OUT WIDTH HEIGHT KIND.

KIND is "bit" (1-bit greyscale, black: a decompression bomb of a few tens of KB at 16384 x 16384)
or "rgba" (8-bit RGBA, opaque grey: about 1 KB on disk per MB of pixels). The image data is
compressed row by row, so a bomb never has to fit in this process's memory.
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    out, width, height, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    if kind == "bit":
        header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
        row = b"\0" + bytes((width + 7) // 8)
    elif kind == "rgba":
        header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
        row = b"\0" + bytes((0x80, 0x80, 0x80, 0xFF)) * width
    else:
        sys.exit("unknown kind " + kind)
    compressor = zlib.compressobj(9)
    rows_per_piece = max(1, (1 << 22) // len(row))
    pieces = []
    for first in range(0, height, rows_per_piece):
        pieces.append(compressor.compress(row * min(rows_per_piece, height - first)))
    pieces.append(compressor.flush())
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(pieces)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
