#!/usr/bin/env python3
"""Prints the rows of the kit's speed table (calc/README.md), from texts made afresh: the three
texts of the table compressed by quorvel with our compressor (the grammar methods), and in the
order-0 methods (qv_speed_inputs), each read by calc-decode under the count of m68k_cycles.py in
pages of 4,096 bytes, and the grammar ones also by lines (a mark a screen of 14 rows, as a viewer
takes them, and a mark a piece).

  speed_table.py BUILD [PROGRAM...]

BUILD is the build folder; the programs are calc/m68k's (calc-decode, calc-decode-int16 by
default), one table each. `cmake --build BUILD --target calc_speed` builds what it needs and
runs it.
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import m68k_cycles  # noqa: E402

# The file each text gets from qv_speed_inputs, and its name in the table.
TEXTS = [("notes.92t", "samples/notes.92t"), ("trueman.92t", "bench/corpus/fr_true_man.bin"),
         ("faqforum.92t", "bench/corpus/fr_faq_forum.bin"),
         ("tarman.92t", "bench/corpus/fr_tar_man.bin")]
# A viewer's first screen: 14 rows of 40 characters, qv_read_line into 42 bytes.
SCREEN = ("42", True, None, 14)
# A screen's rows, a mark before each screen.
ROWS = 14
METHODS = {2: "grammar, table, references", 3: "grammar, built-in code, references",
           4: "order-0, table", 5: "order-0, built-in code", 6: "order-0, table",
           7: "order-0, built-in code", 8: "grammar, table", 9: "grammar, built-in code",
           12: "order-0, table", 13: "order-0, built-in code", 14: "order-0, table",
           15: "order-0, built-in code"}
# Where the stream's first byte (version and method) sits in a text file: past the header and the
# reserved word (86 bytes), the size field and the original's size.
METHOD_AT = 86 + 2 + 2


def row(program, path, name, lines):
    if lines == "screen":
        _, totals = m68k_cycles.measure(program, path, *SCREEN)
        ms = [c / m68k_cycles.CLOCK * 1000 for c in (totals["open"][1], totals["read"][1])]
        return "| `%s` | %s | %.1f ms | %.1f ms | %.1f ms |" % (
            name, METHODS[open(path, "rb").read()[METHOD_AT] & 15], ms[0], ms[1], sum(ms))
    method = METHODS[open(path, "rb").read()[METHOD_AT] & 15]
    if lines is True:
        method += ", by lines (a mark a screen)"
    elif lines:
        method += ", by lines, a mark a piece"
    decoded, totals = m68k_cycles.measure(
        program, path, *(("64", True) if lines else ()), rows=ROWS if lines is True else None)
    count, cycles = totals["read"]
    return "| `%s` | {:,} | %s | %.1f, %.0f | {:,} | %.1f ms |".format(
        decoded, round(m68k_cycles.CLOCK * decoded / cycles)) % (
            name, method, count / decoded, cycles / decoded,
            totals["open"][1] / m68k_cycles.CLOCK * 1000)


def main():
    build = sys.argv[1]
    programs = sys.argv[2:] or [build + "/calc/m68k/calc-decode",
                                build + "/calc/m68k/calc-decode-int16"]
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([build + "/calc/qv_speed_inputs", work], check=True)
        grammar = work + "/grammar"
        with open(grammar + "/HUFFMAN.EXE", "w") as script:
            script.write("#!/bin/sh\nexec '%s/bin/huffman' \"$1\" \"$2\"\n" % build)
        os.chmod(grammar + "/HUFFMAN.EXE", 0o755)
        subprocess.run([build + "/bin/quorvel", "*.92t", "/b"], cwd=grammar, check=True,
                       stdout=subprocess.DEVNULL)
        # Each text in each method by pages of 4,096 bytes, then the grammar ones as a viewer
        # that shows lines reads them: qv_read_line into a buffer of 64 bytes, a mark before each
        # screen of 14 rows, and again with a mark before each piece; then the opening and first
        # screen of each, in both methods.
        kinds = (("grammar", False), ("order0", False), ("grammar", True), ("grammar", "pieces"),
                 ("grammar", "screen"), ("order0", "screen"))
        jobs = [(program, "%s/%s/%s" % (work, kind, f), name, lines) for program in programs
                for kind, lines in kinds for f, name in TEXTS]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            rows = list(pool.map(lambda job: row(*job), jobs))
    each = len(kinds) * len(TEXTS)
    reading = 4 * len(TEXTS)
    for i, program in enumerate(programs):
        print("\n%s:\n" % os.path.basename(program))
        print("| text | bytes of text | method | reading: instructions, cycles a byte "
              "| bytes/s at 10 MHz | opening |")
        print("| --- | ---: | --- | ---: | ---: | ---: |")
        for r in rows[i * each:i * each + reading]:
            print(r)
        print("\n| text | method | opening | first screen (14 rows of 40) | together |")
        print("| --- | --- | ---: | ---: | ---: |")
        for r in rows[i * each + reading:(i + 1) * each]:
            print(r)


if __name__ == "__main__":
    main()
