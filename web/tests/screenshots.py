#!/usr/bin/python3
"""Screenshots of the web page and of texts on the calculator's screens, and its figures.

screenshots.py --page DIR --bin DIR --docs DIR

In headless Chromium, as the browser test drives it: the page with a text made and compressed
(DOCS/web-page.png), a sample text on the 92's screen and on the 89's (DOCS/web-screen-92.png,
DOCS/web-screen-89.png). Then prints the page's size, its load time, and the time to make,
compress and show a text of 64,000 bytes, measured in the page.
"""

import argparse
import base64
import gzip
import os
import random
import re
import statistics
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import wait_for  # noqa: E402


def browser(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--hide-scrollbars",
                     "--window-size=%d,%d" % (width, height)]:
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def load(driver, page):
    start = time.monotonic()
    driver.get("file://" + os.path.join(page, "index.html"))
    wait_for("the page to start", lambda: driver.execute_script("return document.body.dataset.ready"))
    return (time.monotonic() - start) * 1000


def screenshots(page, docs):
    driver = browser(1000, 2400)
    try:
        load(driver, page)
        text = os.path.join(SOURCE, "samples/src")
        first = sorted(n for n in os.listdir(text) if n.endswith(".txt"))[0]
        driver.find_element(By.ID, "make-file").send_keys(os.path.join(text, first))
        driver.find_element(By.ID, "make-button").click()
        wait_for("the made file", lambda: driver.find_elements(By.CSS_SELECTOR, "#make-results li"))
        samples = [os.path.join(SOURCE, "samples", n) for n in ("english.92t", "voila.92t")]
        driver.find_element(By.ID, "convert-files").send_keys("\n".join(samples))
        driver.find_element(By.ID, "compress-button").click()
        wait_for("the results", lambda: len(driver.find_elements(
            By.CSS_SELECTOR, "#convert-results li")) == 2)
        # voila.92t's "Show on the screen".
        driver.find_elements(By.CSS_SELECTOR, "#convert-results li button")[3].click()
        wait_for("the screen", lambda: driver.find_element(By.ID, "screen-status").text)
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(1000, height + 20)
        driver.save_screenshot(os.path.join(docs, "web-page.png"))
        for model in ("92", "89"):
            Select(driver.find_element(By.ID, "view-model")).select_by_value(model)
            driver.find_element(By.ID, "screen").screenshot(
                os.path.join(docs, "web-screen-%s.png" % model))
    finally:
        driver.quit()
    print("screenshots: %s/web-page.png, web-screen-92.png, web-screen-89.png" % docs)


MEASURE = """
const text = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const t0 = performance.now();
const made = makeFile(text, "long.txt", "", "main", "ti92");
const t1 = performance.now();
const packed = convertFile(made.files[0].bytes, made.files[0].name, false);
const t2 = performance.now();
openView(packed.files[0].name, packed.files[0].bytes);
const t3 = performance.now();
return [made.ok && packed.ok, t1 - t0, t2 - t1, t3 - t2, t3 - t0,
        made.files[0].bytes.length, packed.files[0].bytes.length, document.getElementById("screen-status").dataset.screen];
"""


def prose(size):
    """About `size` bytes of lines of words drawn (the same each run) from the samples' texts:
    no more repetitive than a text written by someone."""
    words = []
    folder = os.path.join(SOURCE, "samples/src")
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            words += f.read().split()
    pick = random.Random(1)
    lines = []
    total = 0
    while True:
        line = " ".join(pick.choice(words) for _ in range(pick.randint(3, 14))) + "\n"
        if total + len(line.encode()) > size:
            return "".join(lines).encode()
        lines.append(line)
        total += len(line.encode())


def figures(page, bin_dir):
    sizes = {}
    for name in sorted(os.listdir(page)):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    with open(os.path.join(page, "quorvel.js"), "rb") as f:
        wasm = base64.b64decode(re.search(rb"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)",
                                          f.read()).group(1))
    total = sum(s for s, _ in sizes.values())
    print("page size: %d bytes (%d gzipped) in %d files" %
          (total, sum(g for _, g in sizes.values()), len(sizes)))
    for name, (size, packed) in sizes.items():
        print("  %-11s %7d bytes  %6d gzipped" % (name, size, packed))
    print("  the WebAssembly inside quorvel.js: %d bytes (%d gzipped)" %
          (len(wasm), len(gzip.compress(wasm, 9))))

    loads = []
    ready = []
    runs = []
    text = prose(64000)
    encoded = base64.b64encode(text).decode()
    for _ in range(5):
        driver = browser(1000, 1000)
        try:
            loads.append(load(driver, page))
            ready.append(float(driver.execute_script("return document.body.dataset.readyMs")))
            for _ in range(3):
                runs.append(driver.execute_script(MEASURE, encoded))
        finally:
            driver.quit()
    print("load, from the request to the page ready: median %.0f ms, max %.0f ms (5 loads; "
          "the page's own clock: median %.0f ms)" %
          (statistics.median(loads), max(loads), statistics.median(ready)))
    assert all(r[0] for r in runs)
    print("a text of %d bytes (%d-byte file, %d compressed), 15 runs:" %
          (len(text), runs[0][5], runs[0][6]))
    for label, k in (("made", 1), ("compressed", 2), ("shown", 3), ("all three", 4)):
        values = [r[k] for r in runs]
        print("  %-10s median %6.1f ms, max %6.1f ms" % (label, statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--docs", required=True)
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    screenshots(page, os.path.abspath(args.docs))
    figures(page, args.bin)


if __name__ == "__main__":
    main()
