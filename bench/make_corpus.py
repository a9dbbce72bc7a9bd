#!/usr/bin/env python3
"""Builds the benchmark corpus: real English and French texts from Debian-packaged
documentation, turned into the exact bytes that the converter hands the compressor.

Each text becomes bench/corpus/NAME.bin:

    size     2 bytes, big-endian: the number of bytes after this field, through the final 0xE0
    cursor   2 bytes, 00 01 (cursor on the first character; the compressor sees it as data)
    lines    each led by one space (0x20, a plain text line), separated by 0x0D
    end      0x00 0xE0

in the calculator's character set: ASCII as is, Latin-1 for accented letters (a-grave = 0xE0,
e-acute = 0xE9), other characters replaced by their nearest Latin-1 spelling.

Paragraphs become single lines, as a text typed on the calculator has them (its editor wraps
long lines on screen); a blank line stays between paragraphs, and lines that are lines in the
source (lists, headings, examples) stay lines. Man pages are rendered by groff as plain text.

Needs the packages named in SOURCES.md installed (manpages-fr and debian-faq-fr for the French
texts). Rerun with:  python3 bench/make_corpus.py   (writes bench/corpus/*.bin and SOURCES.md)
"""

import gzip
import os
import re
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "corpus")
MAX_FILE = 60 * 1024

LIC = "/usr/share/common-licenses"
DOC = "/usr/share/doc"
MAN = "/usr/share/man"
FAQ_FR = DOC + "/debian/FAQ/debian-faq.fr.txt.gz"

# (name, language, kind, path, options)
#   kind "text": a plain text file (gzip allowed), wrapped paragraphs joined into lines
#   kind "man":  a man page rendered by groff
#   options: between=(start_regex, end_regex) keeps the source lines from the first line
#            matching start up to (not including) the next line matching end;
#            sections=[...] keeps only these man page sections;
#            limit=N keeps whole lines while the file stays at most N bytes.
TEXTS = [
    # English, small: README notes and notices of a few hundred bytes.
    ("en_ssl_cert_readme", "en", "text", DOC + "/ssl-cert/README", {}),
    ("en_debconf_readme", "en", "text", DOC + "/debconf/README.Debian", {}),
    ("en_less_readme", "en", "text", DOC + "/less/README.Debian", {}),
    ("en_coreutils_readme", "en", "text", DOC + "/coreutils/README.Debian", {}),
    ("en_hicolor_readme", "en", "text", DOC + "/hicolor-icon-theme/README", {}),
    ("en_fakeroot_readme", "en", "text", DOC + "/fakeroot/README", {}),
    ("en_gdb_readme", "en", "text", DOC + "/gdb/README.Debian", {}),
    ("en_time_readme", "en", "text", DOC + "/time/README", {}),
    ("en_gpl2_notice", "en", "text", LIC + "/GPL-2",
     {"between": (r"^\s+This program is free software", r"^Also add information")}),
    ("en_yes_man_desc", "en", "man", MAN + "/man1/yes.1.gz",
     {"sections": ["NAME", "SYNOPSIS", "DESCRIPTION"]}),
    # English, medium and large.
    ("en_sed_readme", "en", "text", DOC + "/sed/README", {}),
    ("en_e2fsprogs_readme", "en", "text", DOC + "/e2fsprogs/README", {}),
    ("en_whoami_man", "en", "man", MAN + "/man1/whoami.1.gz", {}),
    ("en_bsd_license", "en", "text", LIC + "/BSD", {}),
    ("en_grep_readme", "en", "text", DOC + "/grep/README", {}),
    ("en_tmux_readme", "en", "text", DOC + "/tmux/README", {}),
    ("en_zlib_readme", "en", "text", DOC + "/zlib1g-dev/README.gz", {}),
    ("en_cp_man", "en", "man", MAN + "/man1/cp.1.gz", {}),
    ("en_artistic_license", "en", "text", LIC + "/Artistic", {}),
    ("en_ls_man", "en", "man", MAN + "/man1/ls.1.gz", {}),
    ("en_cc0_license", "en", "text", LIC + "/CC0-1.0", {}),
    ("en_lgpl3_license", "en", "text", LIC + "/LGPL-3", {}),
    ("en_apache2_license", "en", "text", LIC + "/Apache-2.0", {}),
    ("en_mpl2_license", "en", "text", LIC + "/MPL-2.0", {}),
    ("en_gpl2_license", "en", "text", LIC + "/GPL-2", {}),
    ("en_gfdl13_license", "en", "text", LIC + "/GFDL-1.3", {}),
    ("en_grep_man", "en", "man", MAN + "/man1/grep.1.gz", {}),
    ("en_gpl3_license", "en", "text", LIC + "/GPL-3", {}),
    ("en_dpkg_man", "en", "man", MAN + "/man1/dpkg.1.gz", {}),
    ("en_find_man", "en", "man", MAN + "/man1/find.1.gz", {"limit": MAX_FILE}),
    # French, small: single answers of the Debian FAQ and short man page sections.
    ("fr_faq_papier", "fr", "text", FAQ_FR, {"between": (r"^11\.1\.\s", r"^11\.2\.\s")}),
    ("fr_faq_x11", "fr", "text", FAQ_FR, {"between": (r"^11\.4\.\s", r"^11\.5\.\s")}),
    ("fr_faq_prononciation", "fr", "text", FAQ_FR, {"between": (r"^1\.7\.\s", r"^Chapitre\s2\.")}),
    ("fr_faq_archives_deb", "fr", "text", FAQ_FR, {"between": (r"^9\.3\.\s", r"^9\.4\.\s")}),
    ("fr_faq_manquant", "fr", "text", FAQ_FR, {"between": (r"^5\.5\.\s", r"^5\.6\.\s")}),
    ("fr_faq_wiki", "fr", "text", FAQ_FR, {"between": (r"^12\.2\.3\.\s", r"^12\.2\.4\.\s")}),
    ("fr_faq_forum", "fr", "text", FAQ_FR, {"between": (r"^12\.2\.2\.\s", r"^12\.2\.3\.\s")}),
    ("fr_faq_commentaires", "fr", "text", FAQ_FR, {"between": (r"^16\.2\.\s", r"^16\.3\.\s")}),
    ("fr_faq_copyright", "fr", "text", FAQ_FR, {"between": (r"^Copyright", r"^January")}),
    ("fr_yes_man_desc", "fr", "man", MAN + "/fr/man1/yes.1.gz",
     {"sections": ["NOM", "SYNOPSIS", "DESCRIPTION"]}),
    ("fr_sleep_man_desc", "fr", "man", MAN + "/fr/man1/sleep.1.gz",
     {"sections": ["NOM", "SYNOPSIS", "DESCRIPTION"]}),
    # French, medium and large.
    ("fr_faq_peripheriques", "fr", "text", FAQ_FR, {"between": (r"^11\.2\.\s", r"^11\.3\.\s")}),
    ("fr_whoami_man", "fr", "man", MAN + "/fr/man1/whoami.1.gz", {}),
    ("fr_true_man", "fr", "man", MAN + "/fr/man1/true.1.gz", {}),
    ("fr_faq_bogues", "fr", "text", FAQ_FR, {"between": (r"^12\.5\.\s", r"^Chapitre\s13\.")}),
    ("fr_faq_auteurs", "fr", "text", FAQ_FR, {"between": (r"^16\.1\.\s", r"^16\.2\.\s")}),
    ("fr_cp_man", "fr", "man", MAN + "/fr/man1/cp.1.gz", {}),
    ("fr_passwd_man", "fr", "man", MAN + "/fr/man1/passwd.1.gz", {}),
    ("fr_ls_man", "fr", "man", MAN + "/fr/man1/ls.1.gz", {}),
    ("fr_faq_chapitre14", "fr", "text", FAQ_FR,
     {"between": (r"^Chapitre\s14\.", r"^Chapitre\s15\.")}),
    ("fr_faq_chapitre2", "fr", "text", FAQ_FR, {"between": (r"^Chapitre\s2\.", r"^Chapitre\s3\.")}),
    ("fr_hier_man", "fr", "man", MAN + "/fr/man7/hier.7.gz", {}),
    ("fr_faq_chapitre9", "fr", "text", FAQ_FR, {"between": (r"^Chapitre\s9\.", r"^Chapitre\s10\.")}),
    ("fr_grep_man", "fr", "man", MAN + "/fr/man1/grep.1.gz", {}),
    ("fr_faq_chapitre3", "fr", "text", FAQ_FR, {"between": (r"^Chapitre\s3\.", r"^Chapitre\s4\.")}),
    ("fr_tar_man", "fr", "man", MAN + "/fr/man1/tar.1.gz", {}),
    ("fr_dpkg_man", "fr", "man", MAN + "/fr/man1/dpkg.1.gz", {"limit": MAX_FILE}),
]

# Characters with no Latin-1 form, spelled as a calculator user would type them.
REPLACE = {
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u2033": '"',
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-", "\u2015": "-",
    "\u2212": "-", "\u2026": "...", "\u2022": "*", "\u25cf": "*", "\u2023": "*",
    "\u0152": "OE", "\u0153": "oe", "\u20ac": "EUR", "\u2122": "(TM)",
    "\u27e8": "<", "\u27e9": ">", "\u2039": "<", "\u203a": ">", "\u2329": "<", "\u232a": ">",
    "\u2190": "<-", "\u2192": "->", "\u21d2": "=>", "\u2264": "<=", "\u2265": ">=",
    "\u2260": "!=", "\u2248": "~", "\u00a0": " ", "\u202f": " ", "\u2009": " ", "\u2007": " ",
    "\u2002": " ", "\u2003": " ", "\u200b": "", "\u00ad": "", "\ufeff": "", "\u2502": "|",
    "\u2500": "-", "\u250c": "+", "\u2510": "+", "\u2514": "+", "\u2518": "+", "\u251c": "+",
    "\u2524": "+", "\u252c": "+", "\u2534": "+", "\u253c": "+", "\u02c6": "^", "\u02dc": "~",
}

LIST_START = re.compile(r"^\s*([-*+o\u2022]|\d+(\.\d+)*[.)]|\(?[a-zA-Z0-9]{1,3}\)|\[\d+\])\s")


def to_calculator(text):
    """Unicode text to the calculator's bytes (Latin-1 with the replacements above)."""
    out = bytearray()
    for ch in unicodedata.normalize("NFC", text):
        if ch in REPLACE:
            out += REPLACE[ch].encode("latin-1")
            continue
        code = ord(ch)
        if code < 0x20 or 0x7F <= code < 0xA0:
            continue  # control characters have no place in a text line
        if code < 0x100:
            out.append(code)
            continue
        base = "".join(c for c in unicodedata.normalize("NFKD", ch)
                       if not unicodedata.combining(c))
        if base and all(ord(c) < 0x100 and ord(c) >= 0x20 for c in base):
            out += base.encode("latin-1")
        else:
            print("warning: no Latin-1 form for U+%04X, written as '?'" % code, file=sys.stderr)
            out += b"?"
    return bytes(out)


def read_source(path):
    raw = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    return raw


def select_between(lines, start, end):
    first = next(i for i, line in enumerate(lines) if re.search(start, line))
    last = next((i for i in range(first + 1, len(lines)) if re.search(end, lines[i])),
                len(lines))
    return lines[first:last]


def text_width(lines):
    """The width that the source was filled to (long URLs and tables aside)."""
    lengths = sorted(len(line.expandtabs(8).rstrip()) for line in lines)
    lengths = [n for n in lengths if n >= 30]
    return lengths[int(len(lengths) * 0.95)] if lengths else 72


def unwrap(lines, width):
    """Joins the lines of a filled paragraph: a line goes on with the next when the next one's
    first word would not have fitted on it, or when it is nearly full (hand-filled text)."""
    lines = [line.expandtabs(8).rstrip() for line in lines]
    out = []
    current = None
    for line in lines:
        if not line.strip():
            if current is not None:
                out.append(current)
                current = None
            out.append("")
            continue
        if current is not None:
            word = line.split()[0]
            fits = current_len + 1 + len(word) <= width
            full = current_len >= 0.75 * width and not current.endswith(":")
            if (full or not fits) and not LIST_START.match(line):
                sep = "" if current.endswith("/") else " "
                current = current.rstrip() + sep + line.strip()
                current_len = len(line)
                continue
            out.append(current)
        current = line.strip()
        current_len = len(line)
    if current is not None:
        out.append(current)
    return out


def render_man(path, sections):
    source = read_source(path)
    pre = subprocess.run(["preconv", "-e", "UTF-8"], input=source, capture_output=True,
                         check=True).stdout
    # A very long line length leaves each paragraph on one line; no hyphenation, no overstrike.
    rendered = subprocess.run(
        ["groff", "-mandoc", "-Tutf8", "-rLL=4000n", "-rHY=0", "-P-cbou"], input=pre,
        capture_output=True, check=True, env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
    lines = rendered.decode("utf-8").split("\n")
    # Drop the page header and footer (the first and last non-blank lines).
    idx = [i for i, line in enumerate(lines) if line.strip()]
    lines = lines[idx[0] + 1:idx[-1]]
    if sections:
        kept, keep = [], False
        for line in lines:
            if line and not line[0].isspace():
                keep = line.strip() in sections
            if keep:
                kept.append(line)
        lines = kept
    out = []
    for line in lines:
        line = line.rstrip()
        stripped = line.lstrip()
        # The body sits 7 columns in; deeper levels keep two spaces a level.
        depth = max(0, (len(line) - len(stripped) - 7) // 7) if stripped else 0
        out.append("  " * depth + stripped)
    return out


def tidy(lines):
    """Single blank lines between paragraphs, none at the ends."""
    out = []
    for line in lines:
        if not line.strip():
            if out and out[-1] != "":
                out.append("")
        else:
            out.append(line)
    while out and out[-1] == "":
        out.pop()
    return out


def variable_data(lines, limit):
    encoded = [to_calculator(line) for line in lines]
    while True:
        body = b"\r".join(b" " + line for line in encoded)
        data = b"\x00\x01" + body + b"\x00\xe0"
        if 2 + len(data) <= limit or len(encoded) <= 1:
            return len(data).to_bytes(2, "big") + data
        encoded.pop()
        while encoded and not encoded[-1].strip():
            encoded.pop()


def package_of(path):
    result = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        return "?"
    return result.stdout.split(":")[0]


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                            text=True)
    return result.stdout if result.returncode == 0 else "?"


def describe(kind, options):
    parts = []
    if "between" in options:
        parts.append("from the line matching `%s` up to `%s`" % options["between"])
    if "sections" in options:
        parts.append("sections " + ", ".join(options["sections"]))
    if "limit" in options:
        parts.append("whole lines up to %d bytes" % options["limit"])
    if not parts:
        parts.append("whole")
    return ("rendered man page, " if kind == "man" else "") + "; ".join(parts)


def write_texts(texts, out_dir):
    """Writes each text of `texts` as out_dir/NAME.bin (removing the old ones); returns the rows
    of its sources table."""
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        if old.endswith(".bin"):
            os.remove(os.path.join(out_dir, old))
    rows = []
    for name, lang, kind, path, options in texts:
        if kind == "man":
            lines = render_man(path, options.get("sections"))
        else:
            lines = read_source(path).decode("utf-8").split("\n")
            width = text_width(lines)
            if "between" in options:
                lines = select_between(lines, *options["between"])
            lines = unwrap(lines, width)
        data = variable_data(tidy(lines), options.get("limit", MAX_FILE))
        with open(os.path.join(out_dir, name + ".bin"), "wb") as f:
            f.write(data)
        package = package_of(path)
        rows.append((name, lang, len(data), package, package_version(package), path,
                     describe(kind, options)))
        print("%-26s %s %6d  %s" % (name, lang, len(data), path))
    return rows


def main():
    rows = write_texts(TEXTS, OUT_DIR)

    with open(os.path.join(OUT_DIR, "SOURCES.md"), "w") as f:
        f.write("# Benchmark corpus: sources\n\n")
        f.write("Made by `python3 bench/make_corpus.py` from the Debian packages below "
                "(Debian 12). Each `NAME.bin` holds exactly the bytes that the converter "
                "hands the compressor for a text variable: a 2-byte big-endian size (the "
                "bytes after it, through the final 0xE0), the 2-byte cursor position "
                "`00 01`, the lines each led by a space (0x20) and separated by 0x0D, then "
                "`00 E0`. Characters are the calculator's: ASCII, and Latin-1 for accented "
                "letters (à = 0xE0, é = 0xE9); typographic quotes, dashes, ellipses, œ and "
                "the like are spelled in ASCII, non-breaking spaces become spaces. Wrapped "
                "paragraphs are joined into one line each, as on the calculator; man pages "
                "are rendered to plain text by groff.\n\n"
                "The files are committed; the build and the benchmark need none of these "
                "packages. To make them again: `apt-get install manpages-fr debian-faq-fr` "
                "(the English texts come with the base system), then the command above.\n\n")
        total = sum(r[2] for r in rows)
        f.write("%d texts (%d English, %d French), %d to %d bytes, %d bytes in all.\n\n" % (
            len(rows), sum(r[1] == "en" for r in rows), sum(r[1] == "fr" for r in rows),
            min(r[2] for r in rows), max(r[2] for r in rows), total))
        f.write("| file | lang | bytes | package (version) | path | taken |\n")
        f.write("| --- | --- | ---: | --- | --- | --- |\n")
        for name, lang, size, package, version, path, how in rows:
            f.write("| %s.bin | %s | %d | %s (%s) | %s | %s |\n" % (
                name, lang, size, package, version, path, how))
    return 0


if __name__ == "__main__":
    sys.exit(main())
