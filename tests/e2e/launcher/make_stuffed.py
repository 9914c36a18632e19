#!/usr/bin/env python3
"""Writes a stuffed command line resource: each argument in UTF-16LE followed by one NUL unit.

make_stuffed.py OUT [--unterminated] [--odd] [--pad-to=UNITS] ARG...
  --unterminated  leave the NUL off the last argument
  --odd           add one stray byte at the end
  --pad-to=UNITS  add empty arguments until the resource holds UNITS UTF-16 units
"""
import sys

def main(argv):
    out, rest = argv[1], argv[2:]
    unterminated = "--unterminated" in rest
    odd = "--odd" in rest
    pad = [int(a.split("=", 1)[1]) for a in rest if a.startswith("--pad-to=")]
    arguments = [a for a in rest if a not in ("--unterminated", "--odd") and not a.startswith("--pad-to=")]
    data = b"".join(a.encode("utf-16-le") + b"\0\0" for a in arguments)
    if pad:
        data += b"\0\0" * (pad[0] - len(data) // 2)
    if unterminated:
        data = data[:-2]
    if odd:
        data += b"\0"
    with open(out, "wb") as f:
        f.write(data)

if __name__ == "__main__":
    main(sys.argv)
