#!/usr/bin/env python3
"""make_unused_slots.py [--fakes] INTERFACES_HEADER OUT_HEADER

For each interface of the launcher's own declarations, a base class whose every member fails, so
that an object deriving from it implements only what a test calls and its table layout is always
the launcher's:
  (default)  CUnused_<Interface> for the test runtime: each member logs an unexpected call and
             fails with E_NOTIMPL (testclr::UnusedSlot);
  --fakes    CFake<Interface> : CFakeObject<Interface> for the unit suites' in-process test doubles
             (tests/unit/clrhost/FakeInterfaces.h, which includes the result): each member answers
             E_NOTIMPL."""
import re
import sys

args = sys.argv[1:]
fakes = "--fakes" in args
args = [a for a in args if a != "--fakes"]
if len(args) != 2:
    sys.exit(__doc__)
source = open(args[0], encoding="utf-8").read()
if fakes:
    out = ["// Made by make_unused_slots.py --fakes from the launcher's interface declarations; do not edit.",
           "// Included by tests/unit/clrhost/FakeInterfaces.h after CFakeObject.", "#pragma once", ""]
else:
    out = ["// Made by make_unused_slots.py from the launcher's interface declarations; do not edit.",
           "#pragma once", '#include "clrhost/ClrInterfaces.h"', "", "namespace testclr", "{",
           "HRESULT UnusedSlot(const char* member);", "}", ""]
member = re.compile(r"virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;", re.S)
count = 0
for struct in re.finditer(r"struct\s+(\w+)\s*:\s*public\s+IUnknown\s*\{(.*?)\n\};", source, re.S):
    name, body = struct.group(1), struct.group(2)
    if fakes:
        out += [f"class CFake{name} : public CFakeObject<{name}>", "{", "public:"]
    else:
        out += [f"struct CUnused_{name} : public {name}", "{"]
    for m in member.finditer(body):
        params = " ".join(m.group(2).split())
        answer = "E_NOTIMPL" if fakes else f"::testclr::UnusedSlot(\"{name}::{m.group(1)}\")"
        out.append(f"    HRESULT STDMETHODCALLTYPE {m.group(1)}({params}) override {{ return {answer}; }}")
    out.append("};")
    out.append("")
    count += 1
if count == 0:
    sys.exit("make_unused_slots.py: no interfaces found in " + args[0])
text = "\n".join(out) + "\n"
try:
    if open(args[1], encoding="utf-8").read() == text:
        sys.exit(0)
except OSError:
    pass
open(args[1], "w", encoding="utf-8").write(text)
