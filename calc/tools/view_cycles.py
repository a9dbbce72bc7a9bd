#!/usr/bin/env python3
"""Counts what the viewer's core costs on a 68000, call by call: runs viewer-demo under
qemu-m68k one instruction at a time with the registers logged, as m68k_cycles.py does for
calc-decode, prices every instruction that ran inside the core and the kit with m68k_cycles's
counts, and sums them for each call into the core (the author's drawing of rows left out).

  view_cycles.py VIEWER_DEMO TEXT.92t [WIDTH HEIGHT]
  view_cycles.py BUILD

Shows the text at WIDTH x HEIGHT (40 x 14 by default) for the keys N, B, j50/100, b, l1, then
jumps to k/16 of the text (k = 1..15) and to lines 200, 600, 1000 and 1400: opening with the
first screen, every screen forward to the last, every screen back to the first, a jump half way,
a screen back from there (past the jump's screen), a jump to line 1, and the other jumps; prints
the time at 10 MHz of the opening and the jumps, and the mean and the largest of the steps
forward and back.

Given the build folder instead, prints the table of calc/README.md for viewer-demo and
viewer-demo-int16: samples/notes.92t compressed by quorvel with our compressor and in the
order-0 methods (qv_speed_inputs), and the corpus's largest text (bench/corpus/en_find_man.bin,
some 130 screens) by quorvel. `cmake --build BUILD --target calc_view_speed` runs it.
"""
import concurrent.futures
import struct
import os
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import m68k_cycles  # noqa: E402

ENTRIES = ("qv_view_open", "qv_view_next", "qv_view_back", "qv_view_jump", "qv_view_jump_line",
           "qv_view_show")
KEYS = ("NBj50/100bl1" + "".join("j%d/16" % k for k in range(1, 16)) +
        "".join("l%d" % k for k in (200, 600, 1000, 1400)))
# The variable data of a text file: its size field at 86, after the header and the reserved word.
DATA_AT = 86


def measure(program, text, width="40", height="14"):
    """The calls into the core, in order: [(entry, cycles)]."""
    symbols, code = m68k_cycles.program_code(program)
    mine = [symbols[n] for n in symbols if n in m68k_cycles.KIT or n.startswith("qv_view")]
    mine += [symbols[n] for n in ("copy", "refill", "row_pos", "mark_here", "resume", "next_row",
                                  "packed_size", "unpack", "keep_mark", "go", "reset", "scan",
                                  "place_before", "jump", "back_past")
             if n in symbols]
    low, high = min(a for a, _ in mine), max(b for _, b in mine)
    entries = {symbols[n][0]: n for n in ENTRIES if n in symbols}
    data = open(text, "rb").read()
    size = data[DATA_AT] << 8 | data[DATA_AT + 1]
    calls = []
    with tempfile.TemporaryDirectory() as work:
        with open(work + "/t.var", "wb") as var:
            var.write(data[DATA_AT:DATA_AT + 2 + size])
        log = work + "/cpu.log"
        os.mkfifo(log)
        run = subprocess.Popen(
            ["qemu-m68k", "-cpu", "m68000", "-singlestep", "-d", "cpu,nochain", "-dfilter",
             "0x%x..0x%x" % (low, high - 1), "-D", log, program, "-w", width, "-h", height,
             work + "/t.var", work + "/out", KEYS])
        regs = [0] * 8
        before = None  # the instruction before, and the registers before it
        with open(log) as lines:
            for line in lines:
                for m in re.finditer(r"D([0-7]) = ([0-9a-f]{8})", line):
                    regs[int(m.group(1))] = int(m.group(2), 16)
                m = re.match(r"PC = ([0-9a-f]{8})", line)
                if not m:
                    continue
                pc = int(m.group(1), 16)
                if before:
                    b_pc, b_regs = before
                    mnemonic, operands, length = code[b_pc]
                    calls[-1][1] += m68k_cycles.cycles(mnemonic, operands, b_regs,
                                                       pc != b_pc + length)
                if pc in entries:
                    calls.append([entries[pc], 0])
                before = (pc, list(regs))
        if before:
            mnemonic, operands, _ = code[before[0]]
            calls[-1][1] += m68k_cycles.cycles(mnemonic, operands, before[1], False)
        if run.wait():
            raise SystemExit("viewer-demo failed on " + text)
    return calls


def ms(cycles):
    return cycles / m68k_cycles.CLOCK * 1000


def text_file(variable, path):
    """Writes a text file around variable data: samples/notes.92t's header (the file-size field
    set), the data, and its checksum."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    header = bytearray(open(source + "/samples/notes.92t", "rb").read()[:DATA_AT])
    size = DATA_AT + len(variable) + 2
    header[0x4C:0x50] = struct.pack("<I", size)
    with open(path, "wb") as f:
        f.write(header + variable + struct.pack("<H", sum(variable) & 0xFFFF))


def row(job):
    program, path, name = job
    calls = measure(program, path)
    by = {}
    for entry, cycles in calls:
        by.setdefault(entry, []).append(cycles)
    nexts, backs = by.get("qv_view_next", [0]), by.get("qv_view_back", [0, 0])
    jumps = by["qv_view_jump"] + by["qv_view_jump_line"][1:]
    return ("| `%s` | %s | %d | %.1f ms | %.1f ms | %.1f ms | %.1f, %.1f ms | %.1f, %.1f ms |"
            " %.1f ms | %.1f ms |") % (
        os.path.basename(program), name, len(backs), ms(by["qv_view_open"][0]),
        ms(by["qv_view_jump"][0]), ms(max(jumps)), ms(sum(nexts) / len(nexts)), ms(max(nexts)),
        ms(sum(backs[:-1]) / len(backs[:-1])), ms(max(backs[:-1])), ms(backs[-1]),
        ms(by["qv_view_jump_line"][0]))


def table(build):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([build + "/calc/qv_speed_inputs", work], check=True)
        grammar = work + "/grammar"
        text_file(open(source + "/bench/corpus/en_find_man.bin", "rb").read(),
                  grammar + "/findman.92t")
        with open(grammar + "/HUFFMAN.EXE", "w") as script:
            script.write("#!/bin/sh\nexec '%s/bin/huffman' \"$1\" \"$2\"\n" % build)
        os.chmod(grammar + "/HUFFMAN.EXE", 0o755)
        subprocess.run([build + "/bin/quorvel", "*.92t", "/b"], cwd=grammar, check=True,
                       stdout=subprocess.DEVNULL)
        texts = [(grammar + "/notes.92t", "`samples/notes.92t`, grammar"),
                 (work + "/order0/notes.92t", "`samples/notes.92t`, order-0"),
                 (grammar + "/findman.92t", "`en_find_man.bin`, grammar")]
        jobs = [(build + "/calc/m68k/" + program, path, name)
                for program in ("viewer-demo", "viewer-demo-int16") for path, name in texts]
        with concurrent.futures.ProcessPoolExecutor(4) as pool:
            rows = list(pool.map(row, jobs))
    print("| program | text | screens of 40 x 14 | first screen | jump half way | largest of 19"
          " jumps | a screen forward: mean, largest | a screen back: mean, largest | back past a"
          " jump | jump to line 1 |")
    print("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for r in rows:
        print(r)


def main():
    if len(sys.argv) == 2:
        table(sys.argv[1])
        return
    program, text = sys.argv[1], sys.argv[2]
    width, height = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else ("40", "14")
    calls = measure(program, text, width, height)
    by = {}
    for entry, cycles in calls:
        by.setdefault(entry, []).append(cycles)
    print("%s at %s x %s, %d screens:" % (text, width, height, len(by.get("qv_view_back", []))))
    print("  first screen (qv_view_open): %.1f ms" % ms(by["qv_view_open"][0]))
    print("  jump half way (qv_view_jump): %.1f ms" % ms(by["qv_view_jump"][0]))
    jumps = by["qv_view_jump"] + by["qv_view_jump_line"][1:]
    print("  the largest of %d jumps: %.1f ms" % (len(jumps), ms(max(jumps))))
    for entry, name in (("qv_view_next", "forward"), ("qv_view_back", "back")):
        steps = by.get(entry, [0, 0])[:-1] if entry == "qv_view_back" else by.get(entry, [0])
        print("  a screen %s (%s): mean %.1f ms, largest %.1f ms" %
              (name, entry, ms(sum(steps) / len(steps)), ms(max(steps))))
    print("  back past a jump (qv_view_back): %.1f ms" % ms(by["qv_view_back"][-1]))
    print("  jump to line 1 (qv_view_jump_line): %.1f ms" % ms(by["qv_view_jump_line"][0]))


if __name__ == "__main__":
    main()
