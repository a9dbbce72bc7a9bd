// The page's own 6 x 8 font for the calculator's screen: the printable ASCII characters drawn
// here in 5 x 7 dots (and a row below for the descenders), the accented letters made of a letter and its accent, and any other
// character of the calculator's set rendered once from the system's font into the same cell.
"use strict";

const FONT_ASCII = {
  " ": "..... ..... ..... ..... ..... ..... .....",
  "!": "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",
  '"': ".#.#. .#.#. ..... ..... ..... ..... .....",
  "#": ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",
  "$": "..#.. .#### #.#.. .###. ..#.# ####. ..#..",
  "%": "##... ##..# ...#. ..#.. .#... #..## ...##",
  "&": ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",
  "'": "..#.. ..#.. ..... ..... ..... ..... .....",
  "(": "...#. ..#.. .#... .#... .#... ..#.. ...#.",
  ")": ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",
  "*": "..... ..#.. #.#.# .###. #.#.# ..#.. .....",
  "+": "..... ..#.. ..#.. ##### ..#.. ..#.. .....",
  ",": "..... ..... ..... ..... .##.. ..#.. .#...",
  "-": "..... ..... ..... ##### ..... ..... .....",
  ".": "..... ..... ..... ..... ..... .##.. .##..",
  "/": "..... ....# ...#. ..#.. .#... #.... .....",
  "0": ".###. #...# #..## #.#.# ##..# #...# .###.",
  "1": "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
  "2": ".###. #...# ....# ...#. ..#.. .#... #####",
  "3": "##### ...#. ..#.. ...#. ....# #...# .###.",
  "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
  "5": "##### #.... ####. ....# ....# #...# .###.",
  "6": "..##. .#... #.... ####. #...# #...# .###.",
  "7": "##### ....# ...#. ..#.. .#... .#... .#...",
  "8": ".###. #...# #...# .###. #...# #...# .###.",
  "9": ".###. #...# #...# .#### ....# ...#. .##..",
  ":": "..... .##.. .##.. ..... .##.. .##.. .....",
  ";": "..... .##.. .##.. ..... .##.. ..#.. .#...",
  "<": "...#. ..#.. .#... #.... .#... ..#.. ...#.",
  "=": "..... ..... ##### ..... ##### ..... .....",
  ">": ".#... ..#.. ...#. ....# ...#. ..#.. .#...",
  "?": ".###. #...# ....# ...#. ..#.. ..... ..#..",
  "@": ".###. #...# ....# .##.# #.#.# #.#.# .###.",
  "A": ".###. #...# #...# ##### #...# #...# #...#",
  "B": "####. #...# #...# ####. #...# #...# ####.",
  "C": ".###. #...# #.... #.... #.... #...# .###.",
  "D": "###.. #..#. #...# #...# #...# #..#. ###..",
  "E": "##### #.... #.... ####. #.... #.... #####",
  "F": "##### #.... #.... ####. #.... #.... #....",
  "G": ".###. #...# #.... #.### #...# #...# .####",
  "H": "#...# #...# #...# ##### #...# #...# #...#",
  "I": ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
  "J": "..### ...#. ...#. ...#. ...#. #..#. .##..",
  "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
  "L": "#.... #.... #.... #.... #.... #.... #####",
  "M": "#...# ##.## #.#.# #.#.# #...# #...# #...#",
  "N": "#...# #...# ##..# #.#.# #..## #...# #...#",
  "O": ".###. #...# #...# #...# #...# #...# .###.",
  "P": "####. #...# #...# ####. #.... #.... #....",
  "Q": ".###. #...# #...# #...# #.#.# #..#. .##.#",
  "R": "####. #...# #...# ####. #.#.. #..#. #...#",
  "S": ".#### #.... #.... .###. ....# ....# ####.",
  "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
  "U": "#...# #...# #...# #...# #...# #...# .###.",
  "V": "#...# #...# #...# #...# #...# .#.#. ..#..",
  "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
  "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
  "Y": "#...# #...# #...# .#.#. ..#.. ..#.. ..#..",
  "Z": "##### ....# ...#. ..#.. .#... #.... #####",
  "[": ".###. .#... .#... .#... .#... .#... .###.",
  "\\": "..... #.... .#... ..#.. ...#. ....# .....",
  "]": ".###. ...#. ...#. ...#. ...#. ...#. .###.",
  "^": "..#.. .#.#. #...# ..... ..... ..... .....",
  "_": "..... ..... ..... ..... ..... ..... #####",
  "`": ".#... ..#.. ..... ..... ..... ..... .....",
  "a": "..... ..... .###. ....# .#### #...# .####",
  "b": "#.... #.... #.##. ##..# #...# #...# ####.",
  "c": "..... ..... .###. #.... #.... #...# .###.",
  "d": "....# ....# .##.# #..## #...# #...# .####",
  "e": "..... ..... .###. #...# ##### #.... .###.",
  "f": "..##. .#..# .#... ###.. .#... .#... .#...",
  "g": "..... ..... .#### #...# #...# .#### ....# .###.",
  "h": "#.... #.... #.##. ##..# #...# #...# #...#",
  "i": "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
  "j": "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",
  "k": "#.... #.... #..#. #.#.. ##... #.#.. #..#.",
  "l": ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
  "m": "..... ..... ##.#. #.#.# #.#.# #...# #...#",
  "n": "..... ..... #.##. ##..# #...# #...# #...#",
  "o": "..... ..... .###. #...# #...# #...# .###.",
  "p": "..... ..... ####. #...# #...# ####. #.... #....",
  "q": "..... ..... .#### #...# #...# .#### ....# ....#",
  "r": "..... ..... #.##. ##..# #.... #.... #....",
  "s": "..... ..... .###. #.... .###. ....# ####.",
  "t": ".#... .#... ###.. .#... .#... .#..# ..##.",
  "u": "..... ..... #...# #...# #...# #..## .##.#",
  "v": "..... ..... #...# #...# #...# .#.#. ..#..",
  "w": "..... ..... #...# #...# #.#.# #.#.# .#.#.",
  "x": "..... ..... #...# .#.#. ..#.. .#.#. #...#",
  "y": "..... ..... #...# #...# #...# .#### ....# .###.",
  "z": "..... ..... ##### ...#. ..#.. .#... #####",
  "{": "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",
  "|": "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
  "}": ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",
  "~": "..... ..... .#... #.#.# ...#. ..... .....",
  // Guillemets, common in French texts, drawn here too: the system's font makes them a speck.
  "\u00AB": "..... ..... ..#.# .#.#. #.#.. .#.#. ..#.#",
  "\u00BB": "..... ..... #.#.. .#.#. ..#.# .#.#. #.#..",
};

// Accents over a letter: the dots of the top row (or two) of a lower-case letter's cell.
const FONT_ACCENTS = {
  "\u0300": ".#... ..#..",
  "\u0301": "...#. ..#..",
  "\u0302": "..#.. .#.#.",
  "\u0303": ".#.#. #.#..",
  "\u0308": ".#.#. .....",
  "\u030A": "..#.. .#.#.",
  "\u0327": null,  // the cedilla goes below
};

const CELL_WIDTH = 6;
const CELL_HEIGHT = 8;

// A glyph: CELL_HEIGHT rows of CELL_WIDTH bits (bit 5 the leftmost), or null when the font
// has no drawing of it.
function glyphFromRows(rows) {
  const glyph = new Array(CELL_HEIGHT).fill(0);
  rows.split(" ").forEach((row, y) => {
    for (let x = 0; x < row.length; x++) if (row[x] === "#") glyph[y] |= 1 << (5 - x);
  });
  return glyph;
}

const fontCache = new Map();

// The glyph of the character `text` (one character, as a string).
function glyphOf(text) {
  if (fontCache.has(text)) return fontCache.get(text);
  let glyph = null;
  if (FONT_ASCII[text]) {
    glyph = glyphFromRows(FONT_ASCII[text]);
  } else {
    const parts = text.normalize("NFD");
    const base = parts[0];
    const accent = parts.slice(1);
    if (accent.length === 1 && FONT_ASCII[base] && accent in FONT_ACCENTS) {
      glyph = composed(base, accent);
    } else {
      glyph = rendered(text);
    }
  }
  fontCache.set(text, glyph);
  return glyph;
}

// A letter with its accent: a capital's top rows give way to the accent, a small letter's
// are empty already; a cedilla hangs below in the cell's last row.
function composed(base, accent) {
  const glyph = glyphFromRows(FONT_ASCII[base]);
  if (accent === "\u0327") {
    glyph[7] |= 0b000100;
    return glyph;
  }
  const mark = glyphFromRows(FONT_ACCENTS[accent]);
  const capital = base !== base.toLowerCase();
  if (capital) {
    // The letter pressed into rows 2 to 6: its rows 1 and 5, most often the same as the
    // rows beside them, dropped.
    const rows = glyph.slice(0, 7);
    rows.splice(5, 1);
    rows.splice(1, 1);
    for (let y = 0; y < 5; y++) glyph[y + 2] = rows[y];
  }
  glyph[0] = mark[0];
  glyph[1] = mark[1];
  return glyph;
}

// Any other character, from the system's font: drawn small, then each dot set where it is
// mostly dark.
let renderCanvas = null;
function rendered(text) {
  if (!renderCanvas) renderCanvas = document.createElement("canvas");
  const scale = 4;
  renderCanvas.width = CELL_WIDTH * scale;
  renderCanvas.height = CELL_HEIGHT * scale;
  const c = renderCanvas.getContext("2d", {willReadFrequently: true});
  c.clearRect(0, 0, renderCanvas.width, renderCanvas.height);
  c.fillStyle = "#000";
  c.font = `${7 * scale}px monospace`;
  c.textAlign = "center";
  c.textBaseline = "alphabetic";
  c.fillText(text, (CELL_WIDTH * scale) / 2, 7 * scale - 2);
  const pixels = c.getImageData(0, 0, renderCanvas.width, renderCanvas.height).data;
  const glyph = new Array(CELL_HEIGHT).fill(0);
  for (let y = 0; y < CELL_HEIGHT; y++) {
    for (let x = 0; x < CELL_WIDTH; x++) {
      let dark = 0;
      for (let dy = 0; dy < scale; dy++) {
        for (let dx = 0; dx < scale; dx++) {
          dark += pixels[((y * scale + dy) * renderCanvas.width + x * scale + dx) * 4 + 3];
        }
      }
      if (dark > 255 * scale * scale * 0.35) glyph[y] |= 1 << (5 - x);
    }
  }
  return glyph;
}
