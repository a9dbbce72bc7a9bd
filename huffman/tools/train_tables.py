#!/usr/bin/env python3
"""Derives the built-in text model of the compressed format (huffman/text_model_tables.inc and
the tables section of docs/format.md) from Debian-packaged English and French documentation.

The texts are prepared exactly as bench/make_corpus.py prepares the benchmark corpus (same
character mapping, paragraph joining and man page rendering), but from other sources: every
file that the benchmark corpus takes from is left out, so that the benchmark measures the
model on texts it was not made from.

The model has three parts:
  - the prior: the 256 byte values ranked by their average frequency in a text body (each
    training text weighs the same, so short texts count as much as long ones), and a code
    length for each rank (a complete canonical code, at most 15 bits: the built-in code);
  - the number of ranks seen at all in training (the rest are "unseen");
  - for each context of the code-length table coding, the lengths of a canonical code over the
    tokens (escape, length deltas -5..+5, absent).

The texts are listed in huffman/tools/training_sources.txt. Needs python3, groff, and the
packages that own those files (manpages-fr, debian-faq-fr and packages of a Debian 12 build
machine). Rerun from the project root:
    python3 huffman/tools/train_tables.py
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import make_corpus as mc  # noqa: E402

MAX_LENGTH = 15
TOKEN_MAX_LENGTH = 12
DELTA_RANGE = 5
CONTEXT_LOW, CONTEXT_HIGH, DENSE_LOW = -6, 5, -2
GAP_ORDER = 2
# Sizes that the training texts are cut to, so that every context sees texts of every size.
CLIP_SIZES = [240, 320, 450, 650, 900, 1300, 2000, 3500, 6000, 10000, 20000, 40000, 61440]


# ---------------------------------------------------------------------------------------------
# Training texts.

def bench_paths():
    return {t[3] for t in mc.TEXTS}


SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "training_sources.txt")


def faq_chapter(lines, number):
    start = r"^Chapitre\s%s\." % number
    end = r"^Chapitre\s%d\." % (int(number) + 1)
    return mc.select_between(lines, start, end)


def text_sources():
    """(name, lines) of every training text, in the order of training_sources.txt."""
    skip = bench_paths()
    out = []
    faq = mc.read_source(mc.FAQ_FR).decode("utf-8").split("\n")
    faq_width = mc.text_width(faq)
    with open(SOURCES, encoding="utf-8") as f:
        entries = [line.split(None, 1) for line in f if line.strip() and not line.startswith("#")]
    missing = [path for kind, path in entries if kind != "faq" and not os.path.exists(path.strip())]
    if missing:
        sys.exit("missing training texts (install the packages that own them):\n  " +
                 "\n  ".join(p.strip() for p in missing))
    for kind, arg in entries:
        arg = arg.strip()
        assert arg not in skip, arg
        if kind == "faq":
            out.append(("faq-fr-" + arg, mc.unwrap(faq_chapter(faq, arg), faq_width)))
        elif kind == "man":
            out.append((arg, mc.render_man(arg, None)))
        else:
            lines = mc.read_source(arg).decode("utf-8").split("\n")
            out.append((arg, mc.unwrap(lines, mc.text_width(lines))))
    return out


def samples(sources):
    """Text bodies (as the compressor codes them in the calculator text frame) of every source
    cut to several sizes."""
    out = []
    for i, (name, lines) in enumerate(sources):
        lines = mc.tidy(lines)
        if not lines:
            continue
        full = mc.variable_data(lines, 1 << 30)
        sizes = [s for s in CLIP_SIZES if s < len(full)] + [len(full)]
        # Every text at its full size, and at two of the smaller sizes, in turn.
        picked = {sizes[-1]}
        if len(sizes) > 1:
            picked.add(sizes[i % (len(sizes) - 1)])
            picked.add(sizes[(i * 7 + 3) % (len(sizes) - 1)])
        for size in sorted(picked):
            data = mc.variable_data(lines, size)
            body = data[4:-2]
            if len(body) >= 100:
                out.append(body)
    return out


# ---------------------------------------------------------------------------------------------
# Code lengths: package-merge, as in huffman/code_lengths.cc.

def code_lengths(weights, limit):
    syms = sorted((i for i in range(len(weights)) if weights[i] > 0), key=lambda i: (weights[i], i))
    n = len(syms)
    lengths = [0] * len(weights)
    if n == 0:
        return lengths
    if n == 1:
        lengths[syms[0]] = 1
        return lengths
    leaves = [(weights[s], False) for s in syms]
    levels = [leaves]
    for _ in range(1, limit):
        prev = levels[-1]
        packages = [(prev[i][0] + prev[i + 1][0], True) for i in range(0, len(prev) - 1, 2)]
        merged, a, b = [], 0, 0
        while a < n or b < len(packages):
            if b >= len(packages) or (a < n and leaves[a][0] <= packages[b][0]):
                merged.append(leaves[a])
                a += 1
            else:
                merged.append(packages[b])
                b += 1
        levels.append(merged)
    take = 2 * n - 2
    for level in reversed(levels):
        chosen = level[:take]
        leaf_count = sum(1 for w, is_package in chosen if not is_package)
        for i in range(leaf_count):
            lengths[syms[i]] += 1
        take = 2 * (take - leaf_count)
    return lengths


def histogram(data):
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    return counts


# ---------------------------------------------------------------------------------------------
# The model.

def train_prior(bodies):
    freq = [0.0] * 256
    for body in bodies:
        counts = histogram(body)
        for s in range(256):
            freq[s] += counts[s] / len(body)
    seen = [s for s in range(256) if freq[s] > 0]
    total = sum(freq)
    weights = [int(freq[s] / total * (1 << 30)) + 1 if freq[s] > 0 else 0 for s in range(256)]
    floor = max(1, min(w for w in weights if w > 0) // 64)
    weights = [w if w > 0 else floor for w in weights]
    lengths = code_lengths(weights, MAX_LENGTH)
    order = sorted(range(256), key=lambda s: (lengths[s], -freq[s], s))
    return order, [lengths[s] for s in order], len(seen)


TOK_ESCAPE, TOK_ABSENT = 0, 2 * DELTA_RANGE + 2
NUM_TOKENS = 2 * DELTA_RANGE + 3
DENSE_CONTEXTS = CONTEXT_HIGH - DENSE_LOW + 1          # k = -2..5
SPARSE_CONTEXTS = DENSE_LOW - CONTEXT_LOW              # k = -6..-3
UNSEEN_CONTEXT = DENSE_CONTEXTS + SPARSE_CONTEXTS
NUM_CONTEXTS = UNSEEN_CONTEXT + 1


def context(n, rank, prior_lengths, seen):
    """As ContextOf in huffman/text_model.cc."""
    lg = n.bit_length() - 1 if n > 0 else 0
    if rank >= seen:
        return UNSEEN_CONTEXT
    k = max(CONTEXT_LOW, min(CONTEXT_HIGH, lg - prior_lengths[rank]))
    if k >= DENSE_LOW:
        return k - DENSE_LOW
    return DENSE_CONTEXTS + (k - CONTEXT_LOW)


def delta_token(length, prior_length):
    d = length - prior_length
    return d + DELTA_RANGE + 1 if -DELTA_RANGE <= d <= DELTA_RANGE else TOK_ESCAPE


def table_tokens(n, lengths_by_rank, prior_lengths, seen):
    """(context, token) of one code-length table, and its sparse gaps."""
    present = sum(1 for x in lengths_by_rank if x)
    found = 0
    tokens, gaps = [], []
    rank = 0
    while found < present and rank < 256:
        c = context(n, rank, prior_lengths, seen)
        if c >= DENSE_CONTEXTS:
            break
        length = lengths_by_rank[rank]
        tokens.append((c, delta_token(length, prior_lengths[rank]) if length else TOK_ABSENT))
        found += length > 0
        rank += 1
    last = rank
    for r in range(rank, 256):
        if found == present:
            break
        if lengths_by_rank[r]:
            gaps.append(r - last)
            tokens.append((context(n, r, prior_lengths, seen),
                           delta_token(lengths_by_rank[r], prior_lengths[r])))
            last = r + 1
            found += 1
    return tokens, gaps


def train_token_codes(bodies, order, prior_lengths, seen):
    stats = [[0] * NUM_TOKENS for _ in range(NUM_CONTEXTS)]
    for body in bodies:
        lengths = code_lengths(histogram(body), MAX_LENGTH)
        by_rank = [lengths[s] for s in order]
        tokens, _ = table_tokens(len(body), by_rank, prior_lengths, seen)
        for c, t in tokens:
            stats[c][t] += 1
    codes = []
    for c in range(NUM_CONTEXTS):
        # Every token keeps a code (the decoder must read any table the encoder may write), the
        # absent token only where absence is coded by position.
        weights = [8 * stats[c][t] + 1 for t in range(NUM_TOKENS)]
        if c >= DENSE_CONTEXTS:
            weights[TOK_ABSENT] = 0
        codes.append(code_lengths(weights, TOKEN_MAX_LENGTH))
    return codes, stats


# ---------------------------------------------------------------------------------------------
# Output.

def cpp_tables(order, prior_lengths, seen, codes, n_bodies):
    out = ["// Generated by huffman/tools/train_tables.py from %d texts; do not edit." % n_bodies,
           "// The byte values of a calculator text, from the most to the least frequent.",
           "constexpr std::array<std::uint8_t, 256> kPriorOrder = {"]
    for i in range(0, 256, 16):
        out.append("    " + ", ".join("0x%02X" % s for s in order[i:i + 16]) + ",")
    out.append("};")
    counts = [prior_lengths.count(length) for length in range(MAX_LENGTH + 1)]
    out.append("// How many ranks have each prior code length 0..15 (ranks in order).")
    out.append("constexpr std::array<std::uint16_t, 16> kPriorLengthCounts = {" +
               ", ".join(str(x) for x in counts) + "};")
    out.append("// Ranks below this were seen in training; the rest form the unseen context.")
    out.append("constexpr int kSeenRanks = %d;" % seen)
    out.append("// Token code lengths per context: escape, deltas -5..+5, absent.")
    out.append("constexpr std::array<std::array<std::uint8_t, %d>, %d> kTokenLengths = {{" %
               (NUM_TOKENS, NUM_CONTEXTS))
    for c, lengths in enumerate(codes):
        out.append("    {%s},  // %s" % (", ".join("%2d" % x for x in lengths), context_name(c)))
    out.append("}};")
    return "\n".join(out) + "\n"


def context_name(c):
    if c < DENSE_CONTEXTS:
        return "dense, k = %d" % (c + DENSE_LOW)
    if c < UNSEEN_CONTEXT:
        return "sparse, k = %d" % (c - DENSE_CONTEXTS + CONTEXT_LOW)
    return "sparse, unseen ranks"


def markdown_tables(order, prior_lengths, seen, codes):
    out = ["Prior order (rank 0 first), as hexadecimal byte values, 16 a row:", "", "```"]
    for i in range(0, 256, 16):
        out.append("%3d: " % i + " ".join("%02X" % s for s in order[i:i + 16]))
    out += ["```", ""]
    out.append("Prior code length of each rank (ranks in order, lengths never decrease):")
    out.append("")
    out.append("| length | ranks |")
    out.append("| ---: | --- |")
    r = 0
    for length in range(1, MAX_LENGTH + 1):
        k = prior_lengths.count(length)
        if k:
            out.append("| %d | %d to %d |" % (length, r, r + k - 1))
            r += k
    out.append("")
    out.append("Ranks seen in training: %d (ranks %d to 255 form the unseen context)." % (seen, seen))
    out.append("")
    out.append("Token code lengths (0: the token has no code in that context):")
    out.append("")
    head = ["context", "esc"] + ["%+d" % d for d in range(-DELTA_RANGE, DELTA_RANGE + 1)] + ["abs"]
    out.append("| " + " | ".join(head) + " |")
    out.append("| --- " + "| ---: " * (len(head) - 1) + "|")
    for c, lengths in enumerate(codes):
        out.append("| %d (%s) | " % (c, context_name(c)) + " | ".join(str(x) for x in lengths) + " |")
    return "\n".join(out) + "\n"


def replace_between(path, begin, end, text):
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    pattern = re.compile(re.escape(begin) + ".*?" + re.escape(end), re.S)
    if not pattern.search(doc):
        sys.exit("%s: no %s ... %s section" % (path, begin, end))
    doc = pattern.sub(lambda m: begin + "\n" + text + end, doc)
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc)


def main():
    sources = text_sources()
    bodies = samples(sources)
    order, prior_lengths, seen = train_prior(bodies)
    assert sum(2.0 ** -x for x in prior_lengths) == 1.0
    codes, _ = train_token_codes(bodies, order, prior_lengths, seen)
    for lengths in codes:
        assert sum(2.0 ** -x for x in lengths if x) == 1.0
    with open(os.path.join(ROOT, "huffman", "text_model_tables.inc"), "w") as f:
        f.write(cpp_tables(order, prior_lengths, seen, codes, len(bodies)))
    replace_between(os.path.join(ROOT, "docs", "format.md"), "<!-- tables begin -->",
                    "<!-- tables end -->", markdown_tables(order, prior_lengths, seen, codes))
    print("%d sources, %d training texts, %d ranks seen" % (len(sources), len(bodies), seen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
