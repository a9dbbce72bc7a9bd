#!/usr/bin/env python3
"""Prepares the texts that huffman/tools/train_grammar makes the built-in grammar of the
compressed format from: English, French, German and Spanish Debian documentation, each text
turned into the body that the compressor codes (as bench/make_corpus.py prepares the benchmark
corpus: same character mapping, paragraph joining and man page rendering).

None of the texts is a source of the benchmark corpus (bench/make_corpus.py) or of its held-out
set (bench/make_heldout.py): the benchmark measures the grammar on texts it was not made from.
The texts are the English and French man pages and README files of training_sources.txt (the
order-0 model's), and the first German and Spanish man pages of manpages-de and manpages-es in
the order of their names; the list actually used is written to grammar_sources.txt.

Needs python3, groff and the packages that own the files (manpages-de, manpages-es, manpages-fr
and packages of a Debian 12 build machine). From the project root:
    python3 huffman/tools/prepare_grammar_training.py OUT_DIR
    build/bin/train_grammar huffman/grammar_tables.inc OUT_DIR/*.body
"""

import glob
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import make_corpus as mc  # noqa: E402
import make_heldout as mh  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PER_LANGUAGE = {"de": 90, "es": 90}
MAX_BODY = 61440


def sources():
    skip = {t[3] for t in mc.TEXTS} | {t[3] for t in mh.TEXTS}
    out = []
    with open(os.path.join(HERE, "training_sources.txt"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            kind, path = line.split(None, 1)
            path = path.strip()
            if kind == "faq" or path in skip:
                continue
            lang = "fr" if "/man/fr/" in path else "en"
            out.append((lang, kind, path))
    for lang, count in PER_LANGUAGE.items():
        pages = sorted(glob.glob("/usr/share/man/%s/man1/*.1.gz" % lang))
        pages = [p for p in pages if p not in skip and not os.path.islink(p)]
        out += [(lang, "man", p) for p in pages[:count]]
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: prepare_grammar_training.py OUT_DIR")
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    listed = []
    for i, (lang, kind, path) in enumerate(sources()):
        try:
            if kind == "man":
                lines = mc.render_man(path, None)
            else:
                lines = mc.read_source(path).decode("utf-8").split("\n")
                lines = mc.unwrap(lines, mc.text_width(lines))
        except Exception as e:  # a page groff cannot render is left out, and said so
            print("skipped %s: %s" % (path, e))
            continue
        data = mc.variable_data(mc.tidy(lines), MAX_BODY)
        body = data[4:-2]
        if len(body) < 100:
            continue
        with open(os.path.join(out_dir, "%03d_%s.body" % (i, lang)), "wb") as f:
            f.write(body)
        listed.append("%s %s %s" % (lang, kind, path))
    with open(os.path.join(HERE, "grammar_sources.txt"), "w", encoding="utf-8") as f:
        f.write("# The texts of the built-in grammar (written by prepare_grammar_training.py):\n")
        f.write("# language, kind (man: rendered by groff; text: a plain text file), path.\n")
        f.write("\n".join(listed) + "\n")
    print("%d texts" % len(listed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
