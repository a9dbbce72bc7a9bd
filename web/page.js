// The page: reads the files the user gives, hands their bytes to the module (web/page.h), and
// offers what it makes for download, or shows it on the calculator's screen. No request is
// made: files come from the file inputs, results leave as downloads made on this machine.
"use strict";

const $ = (id) => document.getElementById(id);
let mod = null;

// --- Calls into the module --------------------------------------------------------------

// Copies `bytes` (a Uint8Array) into the module's memory, NUL-terminated, for the length of fn.
function withBytes(bytes, fn) {
  const at = mod._malloc(bytes.length + 1);
  mod.HEAPU8.set(bytes, at);
  mod.HEAPU8[at + bytes.length] = 0;
  try {
    return fn(at, bytes.length);
  } finally {
    mod._free(at);
  }
}

const utf8 = new TextEncoder();
function withString(text, fn) {
  return withBytes(utf8.encode(text), (at) => fn(at));
}

// The last call's result: the files made (none when refused), and the notes.
function takeResult(code) {
  const files = [];
  for (let i = 0; code === 0 && i < mod._qw_count(); i++) {
    const at = mod._qw_bytes(i);
    files.push({
      bytes: mod.HEAPU8.slice(at, at + mod._qw_size(i)),
      name: mod.UTF8ToString(mod._qw_name(i)),
      message: mod.UTF8ToString(mod._qw_message(i)),
    });
  }
  return {ok: code === 0, files, notes: mod.UTF8ToString(mod._qw_notes())};
}

function makeFile(textBytes, input, name, folder, model, split = false) {
  return withBytes(textBytes, (text, length) =>
    withString(input, (i) =>
      withString(name, (n) =>
        withString(folder, (f) =>
          withString(model, (m) =>
            takeResult(mod._qw_make(text, length, i, n, f, m, split ? 1 : 0)))))));
}

function convertFile(bytes, name, restore) {
  return withBytes(bytes, (file, length) =>
    withString(name, (n) =>
      takeResult(restore ? mod._qw_restore(file, length, n) : mod._qw_compress(file, length, n))));
}

// --- Results ------------------------------------------------------------------------------

function download(name, bytes, type = "application/octet-stream") {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function button(label, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.addEventListener("click", action);
  return b;
}

function paragraph(className, text) {
  const p = document.createElement("p");
  p.className = className;
  p.textContent = text;
  return p;
}

// A result in `list`: each file made, with its download and preview, the notes with the first;
// or the refusal, with the program's own words and nothing to download.
function showResult(list, result, ms) {
  if (!result.ok) {
    const li = document.createElement("li");
    li.dataset.ms = ms.toFixed(1);
    li.className = "refused";
    li.setAttribute("role", "alert");
    li.appendChild(paragraph("reason", result.notes.trimEnd()));
    list.appendChild(li);
    return;
  }
  result.files.forEach((file, i) => {
    const li = document.createElement("li");
    li.dataset.ms = ms.toFixed(1);
    li.className = "made";
    li.dataset.name = file.name;
    li.appendChild(paragraph("message", file.message.trimEnd()));
    if (i === 0 && result.notes) li.appendChild(paragraph("notes", result.notes.trimEnd()));
    li.appendChild(button(`Download ${file.name}`, () => download(file.name, file.bytes)));
    li.appendChild(button("Show on the screen", () => openView(file.name, file.bytes)));
    li.file = file;
    list.appendChild(li);
  });
}

async function readFile(file) {
  return new Uint8Array(await file.arrayBuffer());
}

async function make() {
  const file = $("make-file").files[0];
  const pasted = $("make-text").value;
  let bytes;
  let input;
  if (pasted !== "" || !file) {
    bytes = utf8.encode(pasted);
    input = $("make-input").value || "text.txt";
  } else {
    bytes = await readFile(file);
    input = file.name;
  }
  const start = performance.now();
  const result = makeFile(bytes, input, $("make-name").value, $("make-folder").value,
                          $("make-model").value, $("make-split").checked);
  showResult($("make-results"), result, performance.now() - start);
}

async function convert(restore) {
  const list = $("convert-results");
  list.replaceChildren();
  for (const file of $("convert-files").files) {
    const bytes = await readFile(file);
    const start = performance.now();
    const result = convertFile(bytes, file.name, restore);
    showResult(list, result, performance.now() - start);
  }
  $("zip-button").hidden = list.querySelectorAll("li.made").length < 2;
}

function zipResults() {
  const files = [...$("convert-results").querySelectorAll("li.made")].map((li) => li.file);
  download("quorvel.zip", storedZip(files), "application/zip");
}

// --- A zip of several results, stored as they are (calculator files compress no further) ---

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function storedZip(files) {
  const parts = [];
  const central = [];
  let offset = 0;
  const header = (size) => {
    const buffer = new Uint8Array(size);
    return [buffer, new DataView(buffer.buffer)];
  };
  for (const file of files) {
    const name = utf8.encode(file.name);
    const crc = crc32(file.bytes);
    const [local, l] = header(30);
    l.setUint32(0, 0x04034b50, true);
    l.setUint16(4, 20, true);
    l.setUint16(6, 0x0800, true);  // the names in UTF-8
    l.setUint32(14, crc, true);
    l.setUint32(18, file.bytes.length, true);
    l.setUint32(22, file.bytes.length, true);
    l.setUint16(26, name.length, true);
    const [entry, e] = header(46);
    e.setUint32(0, 0x02014b50, true);
    e.setUint16(4, 20, true);
    e.setUint16(6, 20, true);
    e.setUint16(8, 0x0800, true);
    e.setUint32(16, crc, true);
    e.setUint32(20, file.bytes.length, true);
    e.setUint32(24, file.bytes.length, true);
    e.setUint16(28, name.length, true);
    e.setUint32(42, offset, true);
    parts.push(local, name, file.bytes);
    central.push(entry, name);
    offset += 30 + name.length + file.bytes.length;
  }
  const centralSize = central.reduce((n, p) => n + p.length, 0);
  const [end, z] = header(22);
  z.setUint32(0, 0x06054b50, true);
  z.setUint16(8, files.length, true);
  z.setUint16(10, files.length, true);
  z.setUint32(12, centralSize, true);
  z.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end]);
}

// --- The calculator's screen ----------------------------------------------------------------

// Rows of characters in the font's 6 x 8 cells, the last row of the screen its status line.
const SCREENS = {
  92: {width: 240, height: 128, columns: 40, rows: 15},
  89: {width: 160, height: 100, columns: 26, rows: 11},
};
const NEXT = 0, BACK = 1, SHOW = 2, JUMP = 3, LINE = 4;
const QV_VIEW_FIRST = 1, QV_VIEW_BLANK = 2;

let view = null;  // {name, bytes}
let characters = null;  // the UTF-8 of each calculator character

function characterTable() {
  if (characters) return characters;
  characters = [""];
  for (let b = 1; b < 256; b++) {
    characters.push(withBytes(new Uint8Array([b]), (at) => mod.UTF8ToString(mod._qw_utf8(at))));
  }
  return characters;
}

function screenControls(enabled) {
  for (const id of ["view-first", "view-back", "view-next", "view-last", "view-line", "view-go"]) {
    $(id).disabled = !enabled;
  }
}

function openView(name, bytes) {
  view = {name, bytes};
  const screen = SCREENS[$("view-model").value];
  const canvas = $("screen");
  canvas.width = screen.width;
  canvas.height = screen.height;
  $("view-name").textContent = `Showing ${name}`;
  const err = withBytes(bytes, (at, length) =>
    mod._qw_view_open(at, length, screen.columns, screen.rows));
  shown(err);
  canvas.focus();
}

function key(which, a = 0, b = 0) {
  if (!view) return;
  const err = mod._qw_view_key(which, a, b);
  // Next at the last page, or back at the first, leaves the screen as it was.
  if (err === 0 && mod._qw_view_drawn() === 0) return;
  shown(err);
}

// Draws what the core laid out, or says why it refused.
function shown(err) {
  const status = $("screen-status");
  const canvas = $("screen");
  const c = canvas.getContext("2d");
  c.fillStyle = "#c8d0b8";
  c.fillRect(0, 0, canvas.width, canvas.height);
  if (err !== 0) {
    screenControls(false);
    status.className = "refused";
    status.setAttribute("role", "alert");
    status.textContent = mod.UTF8ToString(mod._qw_view_message(err));
    delete status.dataset.screen;
    $("screen-text").textContent = "";
    return;
  }
  screenControls(true);
  status.className = "";
  status.setAttribute("role", "status");
  const screen = SCREENS[$("view-model").value];
  const table = characterTable();
  const rowBytes = mod._qw_row_bytes();
  const rows = mod.HEAPU8.slice(mod._qw_view_rows(), mod._qw_view_rows() + rowBytes * screen.rows);
  const lines = [];
  c.fillStyle = "#1a1f14";
  for (let r = 0; r < screen.rows; r++) {
    const flags = rows[r * rowBytes];
    const length = flags & QV_VIEW_BLANK ? 0 : rows[r * rowBytes + 2];
    let text = "";
    for (let i = 0; i < length; i++) {
      const ch = table[rows[r * rowBytes + 3 + i]];
      text += ch;
      drawGlyph(c, glyphOf(ch), i * CELL_WIDTH, r * CELL_HEIGHT);
    }
    lines.push(text);
  }
  const screenNumber = mod._qw_view_screen();
  const line = mod._qw_view_line() + 1;
  const last = mod._qw_view_last() !== 0;
  // The status line, light on dark as the calculator's.
  const y = screen.rows * CELL_HEIGHT;
  c.fillRect(0, y, canvas.width, CELL_HEIGHT);
  const said = `L${line} P${screenNumber + 1}${last ? " END" : ""}`;
  c.fillStyle = "#c8d0b8";
  [...said].forEach((ch, i) => drawGlyph(c, glyphOf(ch), i * CELL_WIDTH, y));
  // Counts the screens shown, so that a reader of the page can tell a new one from the same.
  status.dataset.shown = Number(status.dataset.shown || 0) + 1;
  status.dataset.screen = screenNumber;
  status.dataset.line = line;
  status.dataset.last = last;
  status.textContent =
      `Page ${screenNumber + 1}, from line ${line}${last ? ": the last page" : ""}`;
  $("screen-text").textContent = lines.join("\n");
}

function drawGlyph(c, glyph, x, y) {
  if (!glyph) return;
  for (let gy = 0; gy < CELL_HEIGHT; gy++) {
    for (let gx = 0; gx < CELL_WIDTH; gx++) {
      if (glyph[gy] & (1 << (5 - gx))) c.fillRect(x + gx, y + gy, 1, 1);
    }
  }
}

function screenKey(event) {
  if (!view || $("view-next").disabled) return;
  const k = event.key;
  if (k === "PageDown" || k === "ArrowDown" || k === " ") key(NEXT);
  else if (k === "PageUp" || k === "ArrowUp") key(BACK);
  else if (k === "Home") key(SHOW, 0);
  else if (k === "End") key(JUMP, 1, 1);
  else if (k >= "0" && k <= "9" && k.length === 1) key(JUMP, Number(k), 10);
  else return;
  event.preventDefault();
}

// --- Start ------------------------------------------------------------------------------

function ready(loaded) {
  mod = loaded;
  $("loading").textContent = "Ready.";
  for (const id of ["make-button", "compress-button", "restore-button"]) $(id).disabled = false;
  $("make-button").addEventListener("click", make);
  $("compress-button").addEventListener("click", () => convert(false));
  $("restore-button").addEventListener("click", () => convert(true));
  $("zip-button").addEventListener("click", zipResults);
  $("view-file").addEventListener("change", async () => {
    const file = $("view-file").files[0];
    if (file) openView(file.name, await readFile(file));
  });
  $("view-model").addEventListener("change", () => view && openView(view.name, view.bytes));
  $("screen").addEventListener("keydown", screenKey);
  $("view-first").addEventListener("click", () => key(SHOW, 0));
  $("view-back").addEventListener("click", () => key(BACK));
  $("view-next").addEventListener("click", () => key(NEXT));
  $("view-last").addEventListener("click", () => key(JUMP, 1, 1));
  const goToLine = () => key(LINE, Math.max(1, Math.min(65535, Number($("view-line").value) || 1)));
  $("view-go").addEventListener("click", goToLine);
  $("view-line").addEventListener("keydown", (event) => {
    if (event.key === "Enter") goToLine();
  });
  document.body.dataset.readyMs = performance.now().toFixed(1);
  document.body.dataset.ready = "true";
}

QuorvelModule().then(ready, (error) => {
  $("loading").textContent = `The page could not start: ${error}`;
});
