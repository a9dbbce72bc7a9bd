#!/usr/bin/env python3
"""Makes bench/zstd_dictionary.bin, the 8 KB dictionary of the benchmark's "zstd -19 with a
dictionary" row: ZDICT_trainFromBuffer over the texts the built-in grammar was made from (the
list huffman/tools/grammar_sources.txt), each prepared as huffman/tools/
prepare_grammar_training.py prepares it (the body the compressor codes, as bench/make_corpus.py
makes it), so that zstd knows what our format's built-in grammar knows and no more.

Needs python3, groff, the packages that own the texts (manpages-de, manpages-es, manpages-fr
and those of a Debian 12 build machine) and a build of bench/train_zstd_dictionary. From the
project root:
    python3 bench/make_zstd_dictionary.py build/bin/train_zstd_dictionary
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import make_corpus as mc  # noqa: E402

SOURCES = os.path.join(ROOT, "huffman", "tools", "grammar_sources.txt")
OUT = os.path.join(HERE, "zstd_dictionary.bin")
CAPACITY = 8192
MAX_BODY = 61440  # as prepare_grammar_training.py


def body(kind, path):
    if kind == "man":
        lines = mc.render_man(path, None)
    else:
        lines = mc.read_source(path).decode("utf-8").split("\n")
        lines = mc.unwrap(lines, mc.text_width(lines))
    return mc.variable_data(mc.tidy(lines), MAX_BODY)[4:-2]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_zstd_dictionary.py TRAIN_ZSTD_DICTIONARY")
    with open(SOURCES, encoding="utf-8") as f:
        listed = [line.split(None, 2) for line in f if line.strip() and not line.startswith("#")]
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, (_, kind, path) in enumerate(listed):
            name = os.path.join(tmp, "%03d.body" % i)
            with open(name, "wb") as out:
                out.write(body(kind, path.strip()))
            files.append(name)
        subprocess.run([sys.argv[1], OUT, str(CAPACITY)] + files, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
