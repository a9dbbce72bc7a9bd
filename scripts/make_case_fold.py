#!/usr/bin/env python3
"""Writes platform/case_fold.inc: each character whose letter case names ignore, with the one
character it stands for when cases are ignored (Unicode's simple case folding, as Python's
Unicode data gives it: a character's folding, or its lower case, when that is one character).
Run from the source root: python3 scripts/make_case_fold.py > platform/case_fold.inc"""
import sys
import unicodedata


def fold(c):
    for f in (c.casefold(), c.lower()):
        if len(f) == 1:
            return f
    return c


pairs = []
for code in range(0x110000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    c = chr(code)
    f = fold(c)
    if f != c:
        pairs.append((code, ord(f)))

out = sys.stdout
out.write("// Made by scripts/make_case_fold.py from Unicode %s: each character that letter case\n"
          "// aside stands for another, with that one, in the order of the first.\n"
          % unicodedata.unidata_version)
for i in range(0, len(pairs), 4):
    out.write(" ".join("{0x%04X, 0x%04X}," % p for p in pairs[i:i + 4]) + "\n")
