#!/usr/bin/env python3
"""make_unused_slots.py INTERFACES_HEADER OUT_HEADER

For each interface of the launcher's own declarations, a base class CUnused_<Interface> whose every
member logs an unexpected call and fails with E_NOTIMPL. The test runtime's objects derive from
these and implement only what a launch calls, so the table layout is always the launcher's."""
import re
import sys

source = open(sys.argv[1], encoding="utf-8").read()
out = ["// Made by make_unused_slots.py from the launcher's interface declarations; do not edit.",
       "#pragma once", '#include "clrhost/ClrInterfaces.h"', "", "namespace testclr", "{",
       "HRESULT UnusedSlot(const char* member);", "}", ""]
member = re.compile(r"virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;", re.S)
count = 0
for struct in re.finditer(r"struct\s+(\w+)\s*:\s*public\s+IUnknown\s*\{(.*?)\n\};", source, re.S):
    name, body = struct.group(1), struct.group(2)
    out.append(f"struct CUnused_{name} : public {name}")
    out.append("{")
    for m in member.finditer(body):
        params = " ".join(m.group(2).split())
        out.append(f"    HRESULT STDMETHODCALLTYPE {m.group(1)}({params}) override"
                   f" {{ return ::testclr::UnusedSlot(\"{name}::{m.group(1)}\"); }}")
    out.append("};")
    out.append("")
    count += 1
if count == 0:
    sys.exit("make_unused_slots.py: no interfaces found in " + sys.argv[1])
text = "\n".join(out) + "\n"
try:
    if open(sys.argv[2], encoding="utf-8").read() == text:
        sys.exit(0)
except OSError:
    pass
open(sys.argv[2], "w", encoding="utf-8").write(text)
