#!/usr/bin/python3
"""The web page in headless Chromium, against the programs.

page_test.py --page DIR --bin DIR --source DIR

The page is opened from the disk and driven as a user drives it: files given through its file
inputs, its fields filled and its buttons pressed, its downloads taken. What it makes must be
byte for byte what mktext, quorvel (on a copy) and unquorvel make of the same inputs, and what
it refuses it must refuse with the programs' own words; its screen must show what the viewer's
rules, laid out again on the C++ side (web_screens), give; and after it has loaded it must make
no network request. Exits 77 (skipped) when the page is not built or the browser is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    webdriver = None

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# How long an event of the page may take to show: generous, as the machine may be busy.
PATIENCE = 30

args = None
KEYS = {"End": Keys.END, "Home": Keys.HOME, "PageDown": Keys.PAGE_DOWN, "PageUp": Keys.PAGE_UP,
        "ArrowDown": Keys.ARROW_DOWN, "ArrowUp": Keys.ARROW_UP} if webdriver else {}


def wait_for(what, condition):
    """Waits until condition() gives a true value, and returns it."""
    deadline = time.monotonic() + PATIENCE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def run(program, arguments, cwd):
    return subprocess.run([os.path.join(args.bin, program)] + arguments, cwd=cwd,
                          capture_output=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# Texts to make: (file name, its bytes, the page's fields: variable name, folder, model).
TEXTS = [
    # Accents the calculator has, a tab, CRLF line ends and a form feed.
    ("notes.txt", "Café déjà vu\r\n\tindented\r\n\x0cnext page\r\n".encode(), ("", "main", "ti92")),
    # A name made from the file's name (a note says so), characters in a close form and one
    # the calculator cannot show; the 89's file.
    ("Mon Été.txt", "“quoted” — dash\u2603 snow\n".encode(), ("", "main", "ti89")),
    # Named, in a folder, for the 92 Plus and the V200.
    ("list.txt", b"one\ntwo\nthree\n", ("mylist", "texts", "ti92p")),
    ("v.txt", b"", ("", "main", "v200")),
]
# Texts the maker refuses, and the page's fields.
REFUSED_TEXTS = [
    ("bell.txt", b"a line\nwith a \x07 bell\n", ("", "main", "ti92")),
    ("latin1.txt", b"caf\xe9\n", ("", "main", "ti92")),
    ("ok.txt", b"text\n", ("2bad", "main", "ti92")),
    ("ok.txt", b"text\n", ("", "a-b", "ti92")),
    ("text.92t", b"text\n", ("", "main", "ti92")),
]
# Too long for one variable (without --split), given after the helper below.



def damaged(file):
    """`file`, a compressed text, with a byte in the middle of its compressed data changed and
    its checksum made right again: whole as a file, wrong as a text."""
    data = bytearray(file)
    # The variable data starts after the standard header and the reserved word.
    data[0x56 + 6 + (len(data) - 0x56 - 10) // 2] ^= 0x10
    data[-2:] = (sum(data[0x56:-2]) & 0xFFFF).to_bytes(2, "little")
    return bytes(data)


def long_text(size):
    """A text of about `size` bytes of lines of varied length and words, some too long for a row."""
    words = ("the calculator shows a text page by page while the rest of it stays compressed "
             "in its memory and each screen is laid out again when it is needed "
             "supercalifragilisticexpialidocious-and-more-than-a-row-of-its-own").split()
    lines = []
    total = 0
    n = 0
    while total < size:
        line = " ".join(words[(n * 7 + k) % len(words)] for k in range(n % 23))
        lines.append(line)
        total += len(line) + 1
        n += 1
    return ("\n".join(lines) + "\n").encode()


REFUSED_TEXTS.append(("long.txt", long_text(70000), ("", "main", "ti92")))


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-page-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--window-size=1200,1600"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        cls.driver.get("file://" + os.path.join(args.page, "index.html"))
        wait_for("the page to start",
                 lambda: cls.driver.execute_script("return document.body.dataset.ready"))
        # What loading fetched: the page's own files.
        cls.loaded = cls.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        cls.driver.get_log("performance")
        cls.downloads = 0

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.scratch, name)
        os.makedirs(path, exist_ok=True)
        return path

    def el(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def fill(self, element_id, value):
        field = self.el(element_id)
        field.clear()
        if value:
            field.send_keys(value)

    def give_files(self, element_id, paths):
        # A file input keeps what it was given last: cleared first.
        self.driver.execute_script("arguments[0].value = ''", self.el(element_id))
        self.el(element_id).send_keys("\n".join(paths))

    def results(self, list_id):
        return self.el(list_id).find_elements(By.TAG_NAME, "li")

    def download(self, press):
        """Presses the button `press` and returns the name and bytes of the file downloaded."""
        PageTest.downloads += 1
        into = self.folder("downloads/%d" % PageTest.downloads)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": into})
        press.click()
        # Chromium may put an empty file under the final name while the bytes still go to a
        # .crdownload beside it: the download is done when that is gone and the file holds bytes
        # (no file the page offers is empty).
        def done():
            names = os.listdir(into)
            if not names or any(n.endswith(".crdownload") for n in names):
                return None
            return names if all(os.path.getsize(os.path.join(into, n)) for n in names) else None
        names = wait_for("a download", done)
        self.assertEqual(len(names), 1)
        return names[0], read(os.path.join(into, names[0]))

    def make_in_page(self, path, fields, split=False):
        """Makes the text file `path` into calculator files: the results shown for it."""
        name, folder, model = fields
        if self.el("make-split").is_selected() != split:
            self.el("make-split").click()
        self.fill("make-text", "")
        self.give_files("make-file", [path])
        self.fill("make-name", name)
        self.fill("make-folder", folder)
        Select(self.el("make-model")).select_by_value(model)
        before = len(self.results("make-results"))
        self.el("make-button").click()
        return wait_for("the made file", lambda: self.results("make-results")[before:])

    def mktext(self, leaf, fields, where, split=False):
        name, folder, model = fields
        options = (["-n", name] if name else []) + ["--folder", folder, "--model", model]
        return run("mktext", options + (["--split"] if split else []) + [leaf], where)

    def test_makes_what_mktext_makes(self):
        for leaf, text, fields in TEXTS:
            with self.subTest(leaf):
                where = self.folder("make/" + leaf)
                write(os.path.join(where, leaf), text)
                made = self.make_in_page(os.path.join(where, leaf), fields)[0]
                program = self.mktext(leaf, fields, where)
                self.assertEqual(program.returncode, 0, program.stderr)
                self.assertEqual(made.get_attribute("class"), "made")
                name, data = self.download(made.find_element(By.TAG_NAME, "button"))
                self.assertEqual(data, read(os.path.join(where, name)))
                self.assertEqual(made.find_element(By.CLASS_NAME, "message").text,
                                 program.stdout.decode().strip())
                notes = made.find_elements(By.CLASS_NAME, "notes")
                self.assertEqual(notes[0].text if notes else "", program.stderr.decode().strip())

    def test_splits_a_long_text_as_mktext_does(self):
        where = self.folder("split")
        write(os.path.join(where, "book.txt"), long_text(150000))
        made = self.make_in_page(os.path.join(where, "book.txt"), ("", "main", "ti92"), split=True)
        program = self.mktext("book.txt", ("", "main", "ti92"), where, split=True)
        self.assertEqual(program.returncode, 0, program.stderr)
        said = program.stdout.decode().splitlines()
        self.assertEqual(len(made), len(said))
        self.assertGreater(len(made), 2)
        for item, line in zip(made, said):
            self.assertEqual(item.find_element(By.CLASS_NAME, "message").text, line)
            name, data = self.download(item.find_element(By.TAG_NAME, "button"))
            self.assertEqual(data, read(os.path.join(where, name)))

    def test_makes_a_pasted_text_as_mktext_makes_its_file(self):
        where = self.folder("pasted")
        # (No tab: typed into the field, it would move the focus on.)
        text = "Première ligne\n  deuxième, “entre guillemets”\n"
        write(os.path.join(where, "collé.txt"), text.encode())
        # A file chosen too: the pasted text goes first.
        decoy = os.path.join(self.folder("pasted/decoy"), "collé.txt")
        write(decoy, b"not this one\n")
        self.give_files("make-file", [decoy])
        self.fill("make-text", text)
        self.fill("make-input", "collé.txt")
        self.fill("make-name", "")
        self.fill("make-folder", "main")
        Select(self.el("make-model")).select_by_value("ti89")
        before = len(self.results("make-results"))
        self.el("make-button").click()
        made = wait_for("the made file", lambda: self.results("make-results")[before:])[0]
        program = self.mktext("collé.txt", ("", "main", "ti89"), where)
        self.assertEqual(program.returncode, 0, program.stderr)
        name, data = self.download(made.find_element(By.TAG_NAME, "button"))
        self.assertEqual(name, "collé.89t")
        self.assertEqual(data, read(os.path.join(where, name)))
        self.assertEqual(made.find_element(By.CLASS_NAME, "notes").text,
                         program.stderr.decode().strip())

    def test_refuses_what_mktext_refuses(self):
        for leaf, text, fields in REFUSED_TEXTS:
            with self.subTest(leaf=leaf, fields=fields):
                where = self.folder("refused/%s-%s-%s" % (leaf, *fields[:2]))
                write(os.path.join(where, leaf), text)
                made = self.make_in_page(os.path.join(where, leaf), fields)[0]
                program = self.mktext(leaf, fields, where)
                self.assertNotEqual(program.returncode, 0)
                self.assertEqual(made.get_attribute("class"), "refused")
                self.assertEqual(made.find_elements(By.TAG_NAME, "button"), [])
                # The reason: mktext's first line (a wrong field is followed by its usage).
                self.assertEqual(made.find_element(By.CLASS_NAME, "reason").text,
                                 program.stderr.decode().splitlines()[0])

    def made_texts(self, texts=TEXTS, where="texts"):
        """Calculator files made by mktext of `texts`, in a folder of their own."""
        where = self.folder(where)
        paths = []
        for leaf, text, fields in texts:
            write(os.path.join(where, leaf), text)
            program = self.mktext(leaf, fields, where)
            self.assertEqual(program.returncode, 0, program.stderr)
            # "TEXT: FILE holds FOLDER\\NAME, ..."
            made = program.stdout.decode().split(": ", 1)[1].rsplit(" holds ", 1)[0]
            paths.append(os.path.join(where, made))
        return paths

    def program_on_copies(self, program, paths, name):
        """Runs `program` /b on a copy of each of `paths`: its stderr, and each copy after it."""
        where = self.folder(name)
        shutil.copy(os.path.join(args.bin, "huffman"), os.path.join(where, "HUFFMAN.EXE"))
        leaves = [os.path.basename(p) for p in paths]
        for path in paths:
            shutil.copy(path, where)
        ran = run(program, leaves + ["/b"], where)
        return ran, {leaf: read(os.path.join(where, leaf)) for leaf in leaves}

    def convert_in_page(self, paths, button):
        self.give_files("convert-files", paths)
        self.el(button).click()
        return wait_for("every result",
                        lambda: len(self.results("convert-results")) == len(paths) and
                        self.results("convert-results"))

    def test_compresses_and_restores_as_the_programs_do(self):
        self.compresses_and_restores_as_the_programs_do(self.made_texts())

    def test_compresses_a_long_text_as_the_programs_do(self):
        self.compresses_and_restores_as_the_programs_do(
            self.made_texts([("long.txt", long_text(20000), ("", "main", "ti92"))], "long"))

    def compresses_and_restores_as_the_programs_do(self, texts):
        ran, compressed = self.program_on_copies("quorvel", texts, "quorvel-%d" % len(texts))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        shown = self.convert_in_page(texts, "compress-button")
        for item, path in zip(shown, texts):
            leaf = os.path.basename(path)
            with self.subTest(compress=leaf):
                self.assertEqual(item.get_attribute("class"), "made")
                name, data = self.download(item.find_element(By.TAG_NAME, "button"))
                self.assertEqual(name, leaf)
                self.assertEqual(data, compressed[leaf])
                self.assertLess(len(data), len(read(path)) + 14)
        if len(texts) > 1:
            # Several at once, as one zip.
            name, data = self.download(self.el("zip-button"))
            zip_path = os.path.join(self.scratch, name)
            write(zip_path, data)
            with zipfile.ZipFile(zip_path) as z:
                self.assertEqual({n: z.read(n) for n in z.namelist()}, compressed)

        where = self.folder("compressed-%d" % len(texts))
        for leaf, data in compressed.items():
            write(os.path.join(where, leaf), data)
        paths = [os.path.join(where, os.path.basename(p)) for p in texts]
        ran, restored = self.program_on_copies("unquorvel", paths, "unquorvel-%d" % len(texts))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        for item, path in zip(self.convert_in_page(paths, "restore-button"), texts):
            leaf = os.path.basename(path)
            with self.subTest(restore=leaf):
                name, data = self.download(item.find_element(By.TAG_NAME, "button"))
                self.assertEqual(data, restored[leaf])
                self.assertEqual(data, read(path))

    def test_refuses_what_the_programs_refuse(self):
        where = self.folder("bad")
        original = read(os.path.join(args.source, "tests/data/short-text-original.92t"))
        _, compressed = self.program_on_copies(
            "quorvel", [os.path.join(args.source, "tests/data/short-text-original.92t")],
            "bad-quorvel")
        compressed = compressed["short-text-original.92t"]
        cases = [  # (file, its bytes, the program that refuses it)
            ("damaged.92t", damaged(compressed), "unquorvel"),
            ("cut.92t", original[:-5], "quorvel"),
            ("cut.92t", original[:-5], "unquorvel"),
            ("plain.92t", original, "unquorvel"),
            ("twice.92t", compressed, "quorvel"),
            ("big.92t", original + bytes(1 << 20), "quorvel"),
        ]
        for leaf, data, program in cases:
            with self.subTest(leaf=leaf, program=program):
                path = os.path.join(where, leaf)
                write(path, data)
                ran, after = self.program_on_copies(program, [path], "bad-" + program + leaf)
                self.assertNotEqual(ran.returncode, 0)
                self.assertEqual(after[leaf], data)
                button = "restore-button" if program == "unquorvel" else "compress-button"
                item = self.convert_in_page([path], button)[0]
                self.assertEqual(item.get_attribute("class"), "refused")
                self.assertEqual(item.find_elements(By.TAG_NAME, "button"), [])
                reason = [line for line in ran.stderr.decode().splitlines()
                          if line.startswith(program + ": " + leaf + ": ")]
                self.assertEqual(item.find_element(By.CLASS_NAME, "reason").text, reason[0])

    def screen(self):
        status = self.el("screen-status")
        screen = status.get_attribute("data-screen")
        self.assertIsNotNone(screen, status.text)
        line = status.get_attribute("data-line")
        last = " last" if status.get_attribute("data-last") == "true" else ""
        text = self.driver.execute_script("return document.getElementById('screen-text')"
                                          ".textContent")
        return "screen %s line %s%s\n%s\n" % (screen, line, last, text)

    def test_shows_the_screens_the_viewer_lays_out(self):
        where = self.folder("view")
        texts = {"long.txt": long_text(30000),
                 "accents.txt": "Ça va? Œuvre, naïve: “ok” 1+1=2 ±5 ß\n\tx\n\x0cand on\n".encode()}
        # (screen, width, height, the page's keys and viewer-demo's same keys)
        keys = [("End", "j1/1"), ("Home", "s0"), ("PageDown", "n"), ("ArrowDown", "n"),
                ("PageUp", "b"), ("5", "j5/10"), ("9", "j9/10"), ("ArrowUp", "b"),
                ("line 40", "l40"), ("line 1", "l1"), ("line 65535", "l65535"), ("0", "j0/10")]
        for leaf, text in texts.items():
            write(os.path.join(where, leaf), text)
            self.assertEqual(self.mktext(leaf, ("", "main", "ti92"), where).returncode, 0)
            plain = os.path.join(where, leaf.replace(".txt", ".92t"))
            _, compressed = self.program_on_copies("quorvel", [plain], "view-" + leaf)
            packed = os.path.join(where, "packed-" + os.path.basename(plain))
            write(packed, compressed[os.path.basename(plain)])
            for path in (plain, packed):
                for model, width, height in (("92", 40, 15), ("89", 26, 11)):
                    with self.subTest(file=os.path.basename(path), model=model):
                        Select(self.el("view-model")).select_by_value(model)
                        self.give_files("view-file", [path])
                        shown = wait_for("the screen", lambda: self.el("screen-status")
                                         .get_attribute("data-screen") is not None and
                                         self.screen())
                        count = self.el("screen-status").get_attribute("data-shown")
                        for press, _ in keys:
                            if press.startswith("line "):
                                self.fill("view-line", press[5:])
                                self.el("view-line").send_keys(Keys.ENTER)
                            else:
                                self.el("screen").send_keys(KEYS.get(press, press))
                            # A key that leaves the screen as it was shows nothing new.
                            now = self.el("screen-status").get_attribute("data-shown")
                            if now != count:
                                shown += self.screen()
                                count = now
                        laid = subprocess.run(
                            [os.path.join(args.bin, "web_screens"), path, str(width),
                             str(height), "".join(k for _, k in keys)],
                            capture_output=True, check=True).stdout.decode()
                        self.assertEqual(shown, laid)
        # A damaged text is refused, at the latest when the viewer reaches its end.
        broken = os.path.join(where, "damaged.92t")
        write(broken, damaged(read(packed)))
        self.give_files("view-file", [broken])
        wait_for("the first screen", lambda: self.el("screen-status").text)
        if self.el("screen-status").get_attribute("class") != "refused":
            self.el("screen").send_keys(Keys.END)
        wait_for("the refusal", lambda: self.el("screen-status").get_attribute("class") ==
                 "refused")
        self.assertEqual(self.el("screen-status").text, "This text is damaged")
        self.assertEqual(self.el("screen-text").text, "")

    def test_reflows_at_twice_the_size(self):
        # A window 1280 pixels wide at 200 % zoom is 640 wide in the page's own pixels: nothing
        # may need scrolling sideways there, the screen included.
        self.driver.set_window_size(640, 1600)
        try:
            widths = self.driver.execute_script(
                "return [document.documentElement.scrollWidth, "
                "document.documentElement.clientWidth, "
                "document.getElementById('screen').getBoundingClientRect().right]")
            self.assertLessEqual(widths[0], widths[1])
            self.assertLessEqual(widths[2], widths[1])
        finally:
            self.driver.set_window_size(1200, 1600)

    def test_zz_makes_no_request_after_loading(self):
        # Named to run last, after the others have driven every control of the page.
        for name in self.loaded:
            self.assertTrue(name.startswith("file://"), name)
        now = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertEqual(now, self.loaded)
        requests = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                # The page's own downloads are made on this machine.
                if not url.startswith(("blob:", "data:")):
                    requests.append(url)
        self.assertEqual(requests, [])


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    args.page, args.bin, args.source = map(os.path.abspath, (args.page, args.bin, args.source))
    if not os.path.exists(os.path.join(args.page, "quorvel.js")):
        print("skipped: the page is not built in %s (make web builds it)" % args.page)
        return 77
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.path.exists(p)]
    if webdriver is None or missing:
        print("skipped: chromium, chromium-driver or python3-selenium is not installed "
              "(scripts/install-deps.sh web installs them)")
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
