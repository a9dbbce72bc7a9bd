#!/usr/bin/env python3
"""Counts what the kit costs on a 68000: runs calc-decode under qemu-m68k one instruction at a
time with the registers logged (-singlestep -d cpu), and prices every instruction that ran
inside the kit with the 68000's cycle counts (the instruction-timing tables of the M68000
user's manual: a base time per instruction and operand size, plus the effective-address time
of each operand; shift times from the count that the register held; branch times from
whether the branch was taken; DIVU/MULU at their worst).

  m68k_cycles.py CALC_DECODE TEXT.92t [PAGE]

Prints, for opening the text (qv_open) and for reading it (everything after), instructions
and cycles, per byte of text read, and the bytes a second at 10 MHz. The wait states of a
real machine's memory are not counted.
"""
import re
import subprocess
import sys
import tempfile

CLOCK = 10_000_000
KIT = ("window", "bits", "past_end", "refusal", "number", "counted", "check_end", "clear",
       "list_base", "length_of", "set_half", "build", "decode", "be16", "laid_out",
       "expand", "exp_golomb", "add_to_sums", "grammar_end", "built_in_at", "symbol_table", "start_sums",
       "open_grammar", "prior", "context", "read_table", "fill", "check_original", "open_data",
       "qv_read", "qv_read_line", "qv_take_mark", "qv_resume", "qv_open_stream", "qv_open",
       "seek_field", "open_seek", "seek_next", "seek_from", "cross", "qv_seek_count",
       "qv_seek_mark", "qv_expand_m68k", "take_reference", "long_bits", "expand_in_c")

# Effective-address time, (byte or word, long), by the operand's kind.
EA = {"Dn": (0, 0), "An": (0, 0), "(An)": (4, 8), "(An)+": (4, 8), "-(An)": (6, 10),
      "d(An)": (8, 12), "d(An,Xn)": (10, 14), "abs.w": (8, 12), "abs.l": (12, 16),
      "d(PC)": (8, 12), "d(PC,Xn)": (10, 14), "#": (4, 8)}
# The destination of a MOVE: like a source, but -(An) costs no more than (An).
MOVE_DST = {"Dn": (0, 0), "An": (0, 0), "(An)": (4, 8), "(An)+": (4, 8), "-(An)": (4, 8),
            "d(An)": (8, 12), "d(An,Xn)": (10, 14), "abs.w": (8, 12), "abs.l": (12, 16)}
JUMP = {"(An)": 8, "d(An)": 10, "d(An,Xn)": 14, "abs.w": 10, "abs.l": 12, "d(PC)": 10,
        "d(PC,Xn)": 14}
LEA = {"(An)": 4, "d(An)": 8, "d(An,Xn)": 12, "abs.w": 8, "abs.l": 12, "d(PC)": 8,
       "d(PC,Xn)": 12}


def kind(op):
    """The kind of an operand in objdump's MIT syntax."""
    op = op.strip()
    if op.startswith("#"):
        return "#"
    if op in ("%ccr", "%sr"):
        return "CCR"
    if re.fullmatch(r"%d[0-7]", op):
        return "Dn"
    if re.fullmatch(r"%(a[0-7]|sp|fp)", op):
        return "An"
    if re.fullmatch(r"%(a[0-7]|sp|fp)@", op):
        return "(An)"
    if op.endswith("@+"):
        return "(An)+"
    if op.endswith("@-"):
        return "-(An)"
    if op.startswith("%pc@"):
        return "d(PC,Xn)" if ":" in op else "d(PC)"
    if "@(" in op:
        return "d(An,Xn)" if ":" in op else "d(An)"
    if re.fullmatch(r"(0x)?[0-9a-f]+(\s*<.*>)?", op):
        return "abs.l"
    raise ValueError("operand " + op)


def split_operands(text):
    ops, depth, cur = [], 0, ""
    for c in text:
        if c == "," and depth == 0:
            ops.append(cur)
            cur = ""
            continue
        depth += c == "("
        depth -= c == ")"
        cur += c
    if cur:
        ops.append(cur)
    return [o.strip() for o in ops]


def register_count(op):
    n = 0
    for part in op.split("/"):
        regs = re.findall(r"%(d[0-7]|a[0-7]|sp|fp)", part)
        if "-" in part and len(regs) == 2:
            names = ["d%d" % i for i in range(8)] + ["a%d" % i for i in range(6)] + ["fp", "sp"]
            n += names.index(regs[1]) - names.index(regs[0]) + 1
        else:
            n += len(regs)
    return n


def cycles(mnemonic, operands, regs, taken):
    """Cycles of one instruction; `regs` holds the data registers before it ran."""
    m = mnemonic
    sized = ("move", "movea", "movem", "add", "sub", "and", "or", "cmp", "eor", "adda", "suba",
             "cmpa", "addi", "subi", "andi", "ori", "eori", "cmpi", "addq", "subq", "clr",
             "neg", "not", "negx", "tst", "lsl", "lsr", "asl", "asr", "rol", "ror", "roxl",
             "roxr", "addx", "subx")
    base, size = m, "w"
    if m[-1] in "bwl" and m[:-1] in sized:
        base, size = m[:-1], m[-1]
    ops = split_operands(operands)
    kinds = [kind(o) for o in ops] if base != "movem" else []
    long_ = size == "l"
    ea = lambda k: EA[k][1 if long_ else 0]
    if base == "move" and kinds[1] == "CCR":
        return 12 + ea(kinds[0])
    if base in ("move", "movea"):
        return 4 + ea(kinds[0]) + MOVE_DST[kinds[1]][1 if long_ else 0]
    if m == "moveq":
        return 4
    if base == "movem":
        n = register_count(ops[0] if "%" in ops[0] and "@" not in ops[0] else ops[1])
        per = 8 if long_ else 4
        to_memory = "@" in ops[1]
        k = kind(ops[1] if to_memory else ops[0])
        extra = {"(An)": 0, "(An)+": 0, "-(An)": 0, "d(An)": 4, "d(An,Xn)": 6, "abs.w": 4,
                 "abs.l": 8, "d(PC)": 4, "d(PC,Xn)": 6}[k]
        return (8 if to_memory else 12) + per * n + extra
    if base in ("add", "sub", "and", "or", "cmp", "eor"):
        if kinds[1] == "Dn" or base == "cmp":
            return (6 + ea(kinds[0]) + (2 if kinds[0] in ("Dn", "An", "#") and base != "cmp" else 0)
                    if long_ else 4 + ea(kinds[0]))
        return (12 if long_ else 8) + ea(kinds[1])
    if base in ("addx", "subx"):
        if kinds[0] == "Dn":
            return 8 if long_ else 4
        return 30 if long_ else 18
    if base in ("adda", "suba"):
        return 6 + ea(kinds[0]) + (2 if kinds[0] in ("Dn", "An", "#") else 0) if long_ else 8 + ea(kinds[0])
    if base == "cmpa":
        return 6 + ea(kinds[0])
    if base in ("addi", "subi", "andi", "ori", "eori"):
        if kinds[1] == "Dn":
            return 16 if long_ else 8
        if ops[1] in ("%ccr", "%sr"):
            return 20
        return (20 if long_ else 12) + ea(kinds[1])
    if base == "cmpi":
        if kinds[1] == "Dn":
            return 14 if long_ else 8
        return (12 if long_ else 8) + ea(kinds[1])
    if base in ("addq", "subq"):
        if kinds[1] == "Dn":
            return 8 if long_ else 4
        if kinds[1] == "An":
            return 8
        return (12 if long_ else 8) + ea(kinds[1])
    if base in ("clr", "neg", "not", "negx"):
        if kinds[0] == "Dn":
            return 6 if long_ else 4
        return (12 if long_ else 8) + ea(kinds[0])
    if base == "tst":
        return 4 + ea(kinds[0])
    if m in ("extw", "extl", "swap"):
        return 4
    if m == "exg":
        return 6
    if base in ("lsl", "lsr", "asl", "asr", "rol", "ror", "roxl", "roxr"):
        if len(ops) == 1:
            return 8 + ea(kinds[0])
        if kinds[0] == "#":
            n = int(ops[0][1:], 0)
        else:
            n = regs[int(ops[0][2])] % 64
        return (8 if long_ else 6) + 2 * n
    if m == "lea":
        return LEA[kinds[0]]
    if m == "pea":
        return LEA[kinds[0]] + 8
    if m in ("jsr",):
        return JUMP[kinds[0]] + 8
    if m == "jmp":
        return JUMP[kinds[0]]
    if m == "rts":
        return 16
    if m == "link" or m == "linkw":
        return 16
    if m == "unlk":
        return 12
    if m in ("bras", "braw", "bra"):
        return 10
    if m in ("bsrs", "bsrw", "bsr"):
        return 18
    if m.startswith("db"):
        return 10 if taken else 14
    if m.startswith("b") and m[-1] in "sw" and m[:-1] in (
            "bhi", "bls", "bcc", "bcs", "bne", "beq", "bvc", "bvs", "bpl", "bmi", "bge",
            "blt", "bgt", "ble"):
        return 10 if taken else (8 if m[-1] == "s" else 12)
    if m.startswith("s") and m[1:] in ("hi", "ls", "cc", "cs", "ne", "eq", "pl", "mi", "ge",
                                        "lt", "gt", "le", "t", "f"):
        return (6 if taken else 4) if kinds[0] == "Dn" else 8 + ea(kinds[0])
    if m == "btst":
        if kinds[1] == "Dn":
            return 10 if kinds[0] == "#" else 6
        return (8 if kinds[0] == "#" else 4) + ea(kinds[1])
    if m in ("bset", "bclr", "bchg"):
        if kinds[1] == "Dn":
            return 12 if kinds[0] == "#" else 8
        return (12 if kinds[0] == "#" else 8) + ea(kinds[1])
    if m in ("muluw", "mulsw"):
        return 70 + ea(kinds[0])
    if m in ("divuw", "divsw"):
        return 158 + ea(kinds[0])
    if m == "trap":
        return 34
    raise ValueError("no timing for %s %s" % (mnemonic, operands))


def program_code(program):
    """PROGRAM's symbols {name: (start, end)} and its instructions {address: (mnemonic,
    operands, bytes)}, as the cross binutils list them."""
    symbols = {}
    for line in subprocess.run(["m68k-linux-gnu-nm", "-S", "-n", program], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        f = line.split()
        if len(f) == 4:
            symbols[f[3]] = (int(f[0], 16), int(f[0], 16) + int(f[1], 16))
    code = {}
    for line in subprocess.run(["m68k-linux-gnu-objdump", "-d", program], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 3 and f[0].strip().endswith(":"):
            address = int(f[0].strip()[:-1], 16)
            parts = f[2].split(None, 1)
            code[address] = (parts[0], parts[1] if len(parts) > 1 else "",
                             len(f[1].split()) * 2)
    return symbols, code


def measure(program, text, page="4096", lines=False, profile=None, reads=None, rows=None):
    """Runs PROGRAM on TEXT, reading pages of PAGE bytes (or, with LINES, pieces of lines of at
    most PAGE bytes; with READS, that many reads only; with ROWS, a mark before every ROWS-th
    read only, where calc-decode takes one before each): the bytes of text it decoded, and the instructions and cycles of the
    opening and of the reading, {"open": [count, cycles], "read": [count, cycles]}; given a dict
    PROFILE, the cycles of each phase by function there ({"open": {"bits": cycles, ...}})."""
    symbols, code = program_code(program)
    kit = [symbols[name] for name in KIT if name in symbols]
    low, high = min(a for a, _ in kit), max(b for _, b in kit)
    opening = symbols["qv_open"]
    # The log comes through a pipe (qemu's stderr), each instruction priced as the next one's
    # place shows whether it branched: a log file of a long text would take gigabytes.
    starts = sorted((a, b, name) for name, (a, b) in symbols.items() if name in KIT)
    totals = {"open": [0, 0], "read": [0, 0]}
    # An instruction belongs to the opening from the entry into qv_open to the next entry into
    # a read.
    state = {"phase": "read"}
    read_entries = (symbols["qv_read"][0], symbols["qv_read_line"][0])

    def price(pc, regs, following):
        if pc == opening[0]:
            state["phase"] = "open"
        elif pc in read_entries:
            state["phase"] = "read"
        phase = state["phase"]
        mnemonic, operands, length = code[pc]
        taken = following is not None and following != pc + length
        totals[phase][0] += 1
        cost = cycles(mnemonic, operands, regs, taken)
        totals[phase][1] += cost
        if profile is not None:
            name = next((n for a, b, n in starts if a <= pc < b), "?")
            profile.setdefault(phase, {}).setdefault(name, 0)
            profile[phase][name] += cost

    with tempfile.TemporaryDirectory() as work:
        qemu = subprocess.Popen(["qemu-m68k", "-cpu", "m68000", "-singlestep", "-d", "cpu,nochain",
                                 "-dfilter", "0x%x..0x%x" % (low, high - 1), program] +
                                (["-l"] if lines else []) +
                                (["-n", str(reads)] if reads else []) +
                                (["-r", str(rows)] if rows else []) +
                                ["-p", page, text, work + "/out"],
                                stderr=subprocess.PIPE, text=True)
        regs = [0] * 8
        pending = None
        for line in qemu.stderr:
            for m in re.finditer(r"D([0-7]) = ([0-9a-f]{8})", line):
                regs[int(m.group(1))] = int(m.group(2), 16)
            m = re.match(r"PC = ([0-9a-f]{8})", line)
            if m:
                pc = int(m.group(1), 16)
                if pending:
                    price(*pending, pc)
                pending = (pc, list(regs))
        if pending:
            price(*pending, None)
        if qemu.wait():
            raise subprocess.CalledProcessError(qemu.returncode, program)
        decoded = len(open(work + "/out", "rb").read()) - 6  # the lines alone
    return decoded, totals


def main():
    program, text = sys.argv[1], sys.argv[2]
    page = sys.argv[3] if len(sys.argv) > 3 else "4096"
    profile = {}
    decoded, totals = measure(program, text, page, profile=profile)
    print("%s, %d bytes of text, pages of %s bytes" % (text, decoded, page))
    for phase, (count, cost) in totals.items():
        print("  %s: %d instructions, %d cycles; per byte of text: %.1f instructions, %.0f "
              "cycles" % (phase, count, cost, count / decoded, cost / decoded))
    read = totals["read"][1] / decoded
    whole = (totals["read"][1] + totals["open"][1]) / decoded
    print("  at 10 MHz: %.0f bytes/s reading, %.0f bytes/s with the opening; opening %.1f ms"
          % (CLOCK / read, CLOCK / whole, totals["open"][1] / CLOCK * 1000))
    for phase, names in profile.items():
        print("  %s by function: %s" % (phase, ", ".join(
            "%s %.1f ms" % (n, c / CLOCK * 1000)
            for n, c in sorted(names.items(), key=lambda item: -item[1]) if c * 100 >= totals[phase][1])))


if __name__ == "__main__":
    main()
