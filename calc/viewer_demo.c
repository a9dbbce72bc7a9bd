/* viewer-demo [-w WIDTH] [-h HEIGHT] VAR OUT KEYS: shows the text whose variable data (size
 * field, original size, the stream, 00 E0, as quorvel writes it) is the file VAR through the
 * viewer's core (qv_view.h), as a viewer of WIDTH x HEIGHT (40 x 14 by default) would for the
 * keys KEYS, and writes to OUT every screen it shows: a line "screen S line L" (" last" after it
 * on the text's last screen; S as "+S" after a jump, which counts the screens from its own),
 * then each row as '=' and the line's command character for a
 * line's first row, '+' for the rows after, '~' for a blank one below the text, the row's
 * characters and a newline.
 *
 * KEYS: n the next screen, b the one before, N the next ones to the last, B the ones before to
 * the first, sK screen K, lK line K, jA/B the place A/B of the text (j50/100: half way).
 *
 * OUT is made new: an existing file is left alone. A refusal ends the program with status 1 and
 * qv_view_message's words on standard error, after writing the screens shown before it.
 *
 * On the 68000 (Linux, no C library) it talks to the kernel itself, as calc-decode does; built
 * for the host it uses POSIX. */
#include "qv_view.h"

#define MAX_FILE (128L * 1024)
#define MAX_OUT (2L * 1024 * 1024)
#define MAX_ROWS (255L * (QV_VIEW_MAX_WIDTH + 3))
#define AREA (MAX_FILE + MAX_OUT + MAX_ROWS)

#ifdef __m68k__
#include "m68k_syscalls.h"

static void quit(long status) {
  for (;;) sys(kExit, status, 0, 0);
}
static long read_fd(long fd, void* to, long n) { return sys(kRead, fd, (long)to, n); }
static long write_fd(long fd, const void* from, long n) { return sys(kWrite, fd, (long)from, n); }
static long open_in(const char* name) { return sys(kOpen, (long)name, 0, 0); }
static long open_out(const char* name) { return sys(kOpen, (long)name, 01 | 0100 | 0200, 0644); }
static void close_fd(long fd) { sys(kClose, fd, 0, 0); }
static uint8_t* get_area(void) {
  long base = sys(kBrk, 0, 0, 0);
  return sys(kBrk, base + AREA, 0, 0) == base + AREA ? (uint8_t*)base : 0;
}
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static void quit(long status) { exit((int)status); }
static long read_fd(long fd, void* to, long n) { return (long)read((int)fd, to, (size_t)n); }
static long write_fd(long fd, const void* from, long n) {
  return (long)write((int)fd, from, (size_t)n);
}
static long open_in(const char* name) { return open(name, O_RDONLY); }
static long open_out(const char* name) { return open(name, O_WRONLY | O_CREAT | O_EXCL, 0644); }
static void close_fd(long fd) { close((int)fd); }
static uint8_t* get_area(void) {
  static uint8_t area[AREA]; /* for the run's whole life: nothing to give back */
  return area;
}
#endif

/* The file and the output, in one area: bigger than a C object may be in a 16-bit int build,
 * so offsets into it are added to its address as longs. */
typedef struct output {
  uint8_t* area;
  long used; /* of the output, from MAX_FILE on */
  long rows; /* of the screen being drawn, after the output's room */
} output;

static uint8_t* in_area(uint8_t* area, long offset) {
  return (uint8_t*)((unsigned long)area + (unsigned long)offset);
}

static void say(const char* s) {
  long n = 0;
  while (s[n]) ++n;
  write_fd(2, s, n);
}

static void fail(const char* what, const char* why) {
  say("viewer-demo: ");
  say(what);
  say(": ");
  say(why);
  say("\n");
  quit(1);
}

static void put(output* out, uint8_t b) {
  if (out->used == MAX_OUT) fail("output", "too long");
  *in_area(out->area, MAX_FILE + out->used++) = b;
}

static void put_text(output* out, const char* s) {
  while (*s) put(out, (uint8_t)*s++);
}

/* A number in decimal, by subtractions: no divide. */
static void put_number(output* out, unsigned long v) {
  static const unsigned long kPowers[] = {1000000000UL, 100000000UL, 10000000UL, 1000000UL,
                                          100000UL,     10000UL,     1000UL,     100UL,
                                          10UL,         1UL};
  int shown = 0;
  unsigned i;
  for (i = 0; i < sizeof kPowers / sizeof kPowers[0]; ++i) {
    uint8_t digit = '0';
    while (v >= kPowers[i]) {
      v -= kPowers[i];
      ++digit;
    }
    if (digit != '0' || shown || i + 1 == sizeof kPowers / sizeof kPowers[0]) {
      put(out, digit);
      shown = 1;
    }
  }
}

/* The author's drawing: a row as text, kept until the screen's heading is known. */
static void put_row(output* out, uint8_t b) {
  *in_area(out->area, MAX_FILE + MAX_OUT + out->rows++) = b;
}

static void draw_row(void* author, uint8_t row, const qv_view_row* r) {
  output* out = (output*)author;
  unsigned i;
  (void)row;
  if (r->flags & QV_VIEW_BLANK) {
    put_row(out, '~');
  } else if (r->flags & QV_VIEW_FIRST) {
    put_row(out, '=');
    put_row(out, r->command);
  } else {
    put_row(out, '+');
  }
  for (i = 0; i < r->length; ++i) put_row(out, r->text[i]);
  put_row(out, '\n');
}

static const char* number_of(const char* s, unsigned long* v) {
  *v = 0;
  while (*s >= '0' && *s <= '9') *v = (*v << 3) + (*v << 1) + (unsigned long)(*s++ - '0');
  return s;
}

static void write_out(const char* name, output* out) {
  long fd = open_out(name);
  if (fd < 0) fail(name, "cannot create");
  if (write_fd(fd, in_area(out->area, MAX_FILE), out->used) != out->used)
    fail(name, "cannot write");
  close_fd(fd);
}

/* The screen just drawn, if one was, after its heading. */
static void shown(output* out, const qv_view* v) {
  long i;
  if (!out->rows) return;
  put_text(out, v->anchored ? "screen +" : "screen ");
  put_number(out, v->screen);
  put_text(out, " line ");
  put_number(out, v->line + 1UL);
  if (v->last) put_text(out, " last");
  put(out, '\n');
  for (i = 0; i < out->rows; ++i) put(out, *in_area(out->area, MAX_FILE + MAX_OUT + i));
  out->rows = 0;
}

static long run(long argc, char** argv) {
  unsigned long width = 40;
  unsigned long height = 14;
  output out;
  qv_state st;
  qv_view view;
  qv_err err;
  long fd;
  long length;
  const char* keys;
  while (argc > 4 && argv[1][0] == '-') {
    if (argv[1][1] == 'w') number_of(argv[2], &width);
    if (argv[1][1] == 'h') number_of(argv[2], &height);
    argc -= 2;
    argv += 2;
  }
  if (argc != 4) {
    say("usage: viewer-demo [-w WIDTH] [-h HEIGHT] VAR OUT KEYS\n");
    return 2;
  }
  out.area = get_area();
  out.used = 0;
  if (!out.area) fail(argv[1], "out of memory");
  fd = open_in(argv[1]);
  if (fd < 0) fail(argv[1], "cannot open");
  length = read_fd(fd, out.area, MAX_FILE);
  close_fd(fd);
  if (length < 0) fail(argv[1], "cannot read");

  out.rows = 0;
  err = qv_view_open(&view, &st, out.area, (uint32_t)length, (unsigned)width, (unsigned)height,
                     draw_row, &out);
  if (!err) shown(&out, &view);
  for (keys = argv[3]; !err && *keys;) {
    unsigned long a = 0;
    unsigned long b = 0;
    char key = *keys++;
    if (key == 'n') err = qv_view_next(&view);
    if (key == 'b') err = qv_view_back(&view);
    for (; key == 'N' && !err && !view.last; shown(&out, &view)) err = qv_view_next(&view);
    for (; key == 'B' && !err && (view.screen || view.anchored); shown(&out, &view)) {
      err = qv_view_back(&view);
    }
    if (key == 's') {
      keys = number_of(keys, &a);
      err = qv_view_show(&view, (uint16_t)a);
    }
    if (key == 'l') {
      keys = number_of(keys, &a);
      err = qv_view_jump_line(&view, (uint16_t)a);
    }
    if (key == 'j') {
      keys = number_of(keys, &a);
      if (*keys == '/') keys = number_of(keys + 1, &b);
      err = qv_view_jump(&view, (uint16_t)a, (uint16_t)b);
    }
    if (!err) shown(&out, &view);
  }
  write_out(argv[2], &out);
  if (err) fail(argv[1], qv_view_message(err));
  return 0;
}

#ifdef __m68k__
void start_c(long* sp) { quit(run(sp[0], (char**)(sp + 1))); }

__asm__(
    ".globl _start\n"
    "_start:\n"
    "  move.l %sp,-(%sp)\n"
    "  jsr start_c\n");
#else
int main(int argc, char** argv) { return (int)run(argc, argv); }
#endif
