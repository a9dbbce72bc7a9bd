#!/usr/bin/env python3
"""Builds the benchmark's held-out set: Italian and Dutch texts from Debian, languages that the
built-in grammar of the compressed format was not trained on, kept apart from the corpus in
bench/heldout/ and prepared exactly as bench/make_corpus.py prepares the corpus.

Needs manpages-it and manpages-nl. Rerun with:  python3 bench/make_heldout.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_corpus as mc  # noqa: E402

OUT_DIR = os.path.join(HERE, "heldout")
IT = "/usr/share/man/it"
NL = "/usr/share/man/nl"
DESC = {"sections": ["NOME", "NAAM", "SINTASSI", "SYNOPSIS", "OVERZICHT", "DESCRIZIONE",
                     "BESCHRIJVING"]}

# (name, language, kind, path, options), as in make_corpus.py.
TEXTS = [
    ("it_time_man_desc", "it", "man", IT + "/man1/time.1.gz", DESC),
    ("it_size_man", "it", "man", IT + "/man1/size.1.gz", {}),
    ("it_strings_man", "it", "man", IT + "/man1/strings.1.gz", {}),
    ("it_ldd_man", "it", "man", IT + "/man1/ldd.1.gz", {}),
    ("it_readelf_man", "it", "man", IT + "/man1/readelf.1.gz", {"limit": mc.MAX_FILE}),
    ("it_bash_man", "it", "man", IT + "/man1/bash.1.gz", {"limit": 30000}),
    ("nl_whoami_man_desc", "nl", "man", NL + "/man1/whoami.1.gz", DESC),
    ("nl_sleep_man", "nl", "man", NL + "/man1/sleep.1.gz", {}),
    ("nl_mkdir_man", "nl", "man", NL + "/man1/mkdir.1.gz", {}),
    ("nl_cut_man", "nl", "man", NL + "/man1/cut.1.gz", {}),
    ("nl_ls_man", "nl", "man", NL + "/man1/ls.1.gz", {}),
    ("nl_tar_man", "nl", "man", NL + "/man1/tar.1.gz", {"limit": mc.MAX_FILE}),
]


def main():
    rows = mc.write_texts(TEXTS, OUT_DIR)
    with open(os.path.join(OUT_DIR, "SOURCES.md"), "w") as f:
        f.write("# Held-out texts: sources\n\n")
        f.write("Made by `python3 bench/make_heldout.py` (Debian 12), in the form of the corpus "
                "(see ../corpus/SOURCES.md), from languages that the built-in grammar was not "
                "trained on. `make bench` reports them apart from the corpus. To make them "
                "again: `apt-get install manpages-it manpages-nl`, then the command above.\n\n")
        f.write("%d texts (%d Italian, %d Dutch), %d to %d bytes, %d bytes in all.\n\n" % (
            len(rows), sum(r[1] == "it" for r in rows), sum(r[1] == "nl" for r in rows),
            min(r[2] for r in rows), max(r[2] for r in rows), sum(r[2] for r in rows)))
        f.write("| file | lang | bytes | package (version) | path | taken |\n")
        f.write("| --- | --- | ---: | --- | --- | --- |\n")
        for row in rows:
            f.write("| %s.bin | %s | %d | %s (%s) | %s | %s |\n" % row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
