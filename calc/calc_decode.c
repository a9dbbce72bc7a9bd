/* calc-decode [-l] [-s] [-p PAGE] [-n READS] [-r ROWS] [-m SEED] IN OUT: decodes the text of IN, a
 * .92t file that quorvel compressed, through the kit page by page, and writes to OUT the variable
 * data as the compressor was given it (size field, cursor, the lines, 00 E0).
 *
 * -s       IN is a bare stream, as the compressor writes it (qv_open_stream); OUT is its data.
 * -p PAGE  reads PAGE bytes at a time (4096 by default, at most 16384).
 * -l       reads them as pieces of lines (qv_read_line) and puts each line's command character,
 *          its text and its 0x0D back together from what the piece says.
 * -n READS stops after READS reads (pages or pieces): `-l -p 42 -n 14` is a viewer's first
 *          screen of 14 rows of 40 characters.
 * -r ROWS  takes a mark before every ROWS-th read only, where it takes one before each: `-r 14`
 *          is a viewer's mark a screen of 14 rows (not with -m).
 * -m SEED  scrolls back: after reading to the end with a mark per page, reads every page again
 *          from its mark, in an order drawn from SEED, and writes what those reads gave.
 *
 * A refused text exits with status 1 and the kit's reason on standard error.
 *
 * Built static for Linux on the 68000 without a C library: the program talks to the kernel
 * itself (_start, trap #0), so that the kit's code is all that runs of ours and the
 * instruction counts of a run are the kit's and this loop's. */
#include "qv.h"

#define MAX_FILE (128L * 1024)
#define MAX_TEXT (0xFFFFL + 2)
#define MAX_PAGE 16384
#define MAX_PAGES (MAX_TEXT + 1)

/* The file, the decoded text and a mark per page, in one area that the program asks the kernel
 * for (brk): bigger than a C object may be in a 16-bit int build (-mshort), where this GCC's
 * size_t is an unsigned int. Offsets into it are added to its address as longs (in_area), since
 * that build does pointer arithmetic in 16 bits and takes an offset past 32,767 for a negative
 * one. */
#define TEXT_AT MAX_FILE
#define MARKS_AT (TEXT_AT + ((MAX_TEXT + MAX_PAGE + 3) & ~3L))
#define AREA (MARKS_AT + MAX_PAGES * (long)MARK_ROOM)
static uint8_t* area;

static uint8_t* in_area(long offset) {
  return (uint8_t*)((unsigned long)area + (unsigned long)offset);
}

static uint8_t* file_at(long i) { return in_area(i); }
static uint8_t* text_at(long i) { return in_area(TEXT_AT + i); }

/* Mark k, at MARKS_AT + 64 k: a shift, as there is no multiply of longs (below). */
#define MARK_ROOM 64
typedef char mark_fits[sizeof(qv_mark) <= MARK_ROOM ? 1 : -1];
static qv_mark* mark(long k) { return (qv_mark*)in_area(MARKS_AT + (k << 6)); }

#include "m68k_syscalls.h"

static void say(const char* s) {
  long n = 0;
  while (s[n]) ++n;
  sys(kWrite, 2, (long)s, n);
}

static void quit(long status) {
  for (;;) sys(kExit, status, 0, 0);
}

static void fail(const char* name, const char* why) {
  say("calc-decode: ");
  say(name);
  say(": ");
  say(why);
  say("\n");
  quit(1);
}

static const char* const kReasons[] = {
    "ok",         "truncated",        "bad header",      "bad version", "bad code lengths",
    "bad rules",  "bad stream",       "length mismatch", "too large",   "bad check",
    "bad layout", "not the original", "bad mark"};

/* No multiply or divide here: the 68000 has no 32-bit one, and the m68k libgcc that would
 * supply them is built for later processors. */
static long number_of(const char* s) {
  long v = 0;
  while (*s >= '0' && *s <= '9') v = (v << 3) + (v << 1) + (*s++ - '0');
  return v;
}

static long remainder_of(long a, long b) {
  while (a >= b) a -= b;
  return a;
}

static long common_divisor(long a, long b) {
  while (a != b) {
    if (a > b)
      a -= b;
    else
      b -= a;
  }
  return a;
}

/* The variable data of a .92t file: after the first data marker (A5 5A, an A5 taking the byte
 * after it along) whose size field counts up to an end tag inside the file, and its reserved
 * word. */
static const uint8_t* variable_data(long length, long* avail) {
  long i = 0;
  while (i + 1 < length) {
    if (*file_at(i) != 0xA5) {
      ++i;
      continue;
    }
    if (*file_at(i + 1) == 0x5A) {
      long start = i + 2 + 4;
      if (start + 2 <= length) {
        long end = start + 2 + ((long)*file_at(start) << 8 | *file_at(start + 1));
        if (end <= length && *file_at(end - 1) == 0xE0) {
          *avail = end - start;
          return file_at(start);
        }
      }
    }
    i += 2;
  }
  return 0;
}

static void refuse(const char* name, qv_err err) { fail(name, kReasons[err]); }

/* Reads the next piece of a line and writes to `to` the bytes it stands for; gives how many. A
 * piece whose text holds a line end, or whose line end is not the byte after its text, is
 * refused: the bytes past those that the read gave are zeros, so that the 0x0D after the text
 * is the one the read gave. */
static qv_err read_line_bytes(const char* name, qv_state* st, uint8_t* to, unsigned page,
                              unsigned* got) {
  uint8_t buf[MAX_PAGE + 1];
  qv_line line;
  qv_err err;
  unsigned i;
  unsigned n = 0;
  for (i = 0; i <= page; ++i) buf[i] = 0;
  err = qv_read_line(st, buf, page, &line);
  if (line.text != buf && (line.text != buf + 1 || !(line.flags & QV_LINE_START))) {
    fail(name, "a piece of a line starts at the wrong byte");
  }
  if (line.text == buf + 1) {
    if (line.command == 0x0D) fail(name, "a line's command character is its end");
    to[n++] = line.command;
  }
  for (i = 0; i < line.length; ++i) {
    if (line.text[i] == 0x0D) fail(name, "a piece of a line holds its end");
    to[n++] = line.text[i];
  }
  if (line.text[line.length] == 0x0D) {
    if (!(line.flags & QV_LINE_END)) fail(name, "a line ends in a piece not marked so");
    to[n++] = 0x0D;
  }
  *got = n;
  return err;
}

static long run(long argc, char** argv) {
  long page = 4096;
  long seed = -1;
  long lines = 0;
  long bare = 0;
  long reads = -1;
  long rows = 1;
  long since = 0;
  long length;
  long avail = 0;
  long fd;
  long out = 0;
  long pages = 0;
  const uint8_t* var;
  qv_state st;
  qv_err err;
  unsigned got;
  long i;
  while (argc > 3 && argv[1][0] == '-') {
    if (argv[1][1] == 'l' || argv[1][1] == 's') {
      if (argv[1][1] == 'l') lines = 1;
      if (argv[1][1] == 's') bare = 1;
      --argc;
      ++argv;
      continue;
    }
    if (argv[1][1] == 'p') page = number_of(argv[2]);
    if (argv[1][1] == 'm') seed = number_of(argv[2]);
    if (argv[1][1] == 'n') reads = number_of(argv[2]);
    if (argv[1][1] == 'r') rows = number_of(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc != 3 || page < 1 || page > MAX_PAGE || rows < 1 || (rows > 1 && seed >= 0)) {
    say("usage: calc-decode [-l] [-s] [-p PAGE] [-n READS] [-r ROWS] [-m SEED] IN OUT\n");
    return 2;
  }
  area = (uint8_t*)sys(kBrk, 0, 0, 0);
  if (sys(kBrk, (long)area + AREA, 0, 0) != (long)area + AREA) fail(argv[1], "out of memory");
  fd = sys(kOpen, (long)argv[1], 0, 0);
  if (fd < 0) fail(argv[1], "cannot open");
  length = sys(kRead, fd, (long)file_at(0), MAX_FILE);
  sys(kClose, fd, 0, 0);
  if (length < 0) fail(argv[1], "cannot read");
  if (bare) {
    err = qv_open_stream(&st, file_at(0), (uint32_t)length);
  } else {
    var = variable_data(length, &avail);
    if (!var) fail(argv[1], "no variable data");
    err = qv_open(&st, var, (uint32_t)avail);
  }
  if (err) refuse(argv[1], err);
  if (st.flags & QV_TEXT) {
    *text_at(out++) = (uint8_t)(st.size_field >> 8);
    *text_at(out++) = (uint8_t)st.size_field;
    *text_at(out++) = (uint8_t)(st.cursor >> 8);
    *text_at(out++) = (uint8_t)st.cursor;
  }
  do {
    /* Only data that is not a text may go on past its room, from a bare stream. */
    if (out > MAX_TEXT) fail(argv[1], "data past 64 KB");
    if (since++ == 0) qv_take_mark(&st, mark(pages));
    if (since == rows) since = 0;
    ++pages;
    err = lines ? read_line_bytes(argv[1], &st, text_at(out), (unsigned)page, &got)
                : qv_read(&st, text_at(out), (unsigned)page, &got);
    if (err) refuse(argv[1], err);
    out += got;
  } while (got && pages != reads);
  if (seed >= 0) {
    /* Every page once, from its mark, in an order given by a stride prime to the count. */
    long start = out;
    long stride = 1 + remainder_of(seed, pages - 1 > 0 ? pages - 1 : 1);
    long p = remainder_of(seed, pages);
    while (stride > 1 && common_divisor(pages, stride) != 1) --stride;
    for (i = 0; i < pages; ++i, p = remainder_of(p + stride, pages)) {
      /* The text before the cursor field's end is at its place in text[]: pos is counted from
       * the start of the decoded data, whose first four bytes a text keeps in the header. */
      long at = (long)mark(p)->pos;
      long expected = p + 1 < pages ? (long)mark(p + 1)->pos - at : 0;
      uint8_t* page_at = text_at(at);
      const uint8_t* again = text_at(start);
      long k;
      err = qv_resume(&st, mark(p));
      if (err) refuse(argv[1], err);
      err = qv_read(&st, text_at(start), (unsigned)page, &got);
      if (err) refuse(argv[1], err);
      /* Spoil the first pass's copy of the page, then put back what this read gave. */
      for (k = 0; k < expected; ++k) page_at[k] = (uint8_t)~page_at[k];
      for (k = 0; k < (long)got; ++k) page_at[k] = again[k];
    }
  }
  if (st.flags & QV_TEXT) {
    *text_at(out++) = 0x00;
    *text_at(out++) = 0xE0;
  }
  fd = sys(kOpen, (long)argv[2], 01 | 0100 | 01000, 0644); /* write only, create, truncate */
  if (fd < 0) fail(argv[2], "cannot create");
  if (sys(kWrite, fd, (long)text_at(0), out) != out) fail(argv[2], "cannot write");
  sys(kClose, fd, 0, 0);
  return 0;
}

void start_c(long* sp) { quit(run(sp[0], (char**)(sp + 1))); }

__asm__(
    ".globl _start\n"
    "_start:\n"
    "  move.l %sp,-(%sp)\n"
    "  jsr start_c\n");
