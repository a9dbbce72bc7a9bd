/* The viewer's core (qv_view.h): rows laid from a buffer of the kit's bytes, screens from the
 * nearest sparse mark. */
#include "qv_view.h"

#define LINE_END 0x0D
#define NEED(v) ((unsigned)(v)->width + 3) /* a row's bytes at most: command, text, space, end */
#define TO_SCREEN 0
#define TO_LINE 1
#define TO_POS 2
#define SHOWN 3
#define TEXT_START 4 /* the kit's place of a text's first line */

/* A mark in the pool: the four bytes before `kit`, and the kit's mark up to its stack's height. */
#define HEAD offsetof(qv_view_mark, kit)
#ifdef QV_ORDER0_ONLY
#define KIT_SIZE(height) ((void)(height), sizeof(qv_mark))
#else
#define KIT_SIZE(height) (offsetof(qv_mark, stack) + 2u * (height))
#endif
#define HEIGHT_AT (HEAD + offsetof(qv_mark, height))

typedef char pool_holds_two[QV_VIEW_POOL >= 2 * sizeof(qv_view_mark) && QV_VIEW_MARKS >= 2 &&
                                    QV_VIEW_POOL < 0x8000 && QV_VIEW_MAX_WIDTH <= 64
                                ? 1
                                : -1];

static void copy(void* to, const void* from, unsigned n) {
  uint8_t* t = (uint8_t*)to;
  const uint8_t* f = (const uint8_t*)from;
  while (n--) *t++ = *f++;
}

/* Tops up the buffer to twice a row's bytes when it holds less than one row's, with a mark of
 * the kit taken before the read. Rows take at most NEED bytes, so that the mark before the one
 * before is at or before any row that starts in the buffer: see mark_here. */
static qv_err refill(qv_view* v) {
  unsigned keep = (unsigned)(v->tail - v->head);
  unsigned got;
  unsigned want;
  qv_err err;
  if (keep >= NEED(v) || v->ended) return QV_OK;
  copy(v->buf, v->buf + v->head, keep);
  v->head = 0;
  v->tail = (uint8_t)keep;
  want = 2 * NEED(v) - keep;
  copy(&v->read_at[0], &v->read_at[1], KIT_SIZE(v->read_at[1].height));
  qv_take_mark(v->st, &v->read_at[1]);
  err = qv_read(v->st, v->buf + keep, want, &got);
  v->tail = (uint8_t)(keep + got);
  if (got < want) v->ended = 1;
  return err;
}

/* The place of the next row. */
static uint32_t row_pos(const qv_view* v) {
  return v->st->pos - (uint32_t)(uint8_t)(v->tail - v->head);
}

static void mark_here(const qv_view* v, qv_view_mark* m) {
  uint32_t at = row_pos(v);
  const qv_mark* k = &v->read_at[v->read_at[1].pos <= at];
  copy(&m->kit, k, KIT_SIZE(k->height));
  m->drop = (uint8_t)(at - k->pos);
  m->line = v->at_line;
  m->first = v->first;
}

static qv_err resume(qv_view* v, const qv_view_mark* m) {
  unsigned drop = m->drop;
  qv_err err = qv_resume(v->st, &m->kit);
  if (err) return err;
  copy(&v->read_at[0], &m->kit, KIT_SIZE(m->kit.height));
  copy(&v->read_at[1], &m->kit, KIT_SIZE(m->kit.height));
  v->head = v->tail = 0;
  v->ended = 0;
  while (drop) {
    unsigned n = drop < sizeof v->buf ? drop : (unsigned)sizeof v->buf;
    unsigned got;
    err = qv_read(v->st, v->buf, n, &got);
    if (err) return err;
    if (got != n) return QV_BAD_MARK;
    drop -= n;
  }
  v->at_line = m->line;
  v->first = m->first;
  return QV_OK;
}

/* Lays the next row into *r; r->flags is QV_VIEW_BLANK at the end of the text. */
static qv_err next_row(qv_view* v, qv_view_row* r) {
  qv_err err = refill(v);
  uint8_t* p = v->buf + v->head;
  unsigned n = (unsigned)(v->tail - v->head);
  unsigned w = v->width;
  unsigned k;
  unsigned space = 0;
  unsigned take;
  int ends = 1;
  r->command = 0;
  r->flags = QV_VIEW_BLANK;
  r->text = p;
  r->length = 0;
  if (err || !n) return err;
  r->flags = 0;
  if (v->first) {
    r->flags = QV_VIEW_FIRST;
    if (*p != LINE_END) {
      r->command = *p++;
      --n;
    }
  }
  for (k = 0; k < n && k <= w && p[k] != LINE_END; ++k) {
    if (p[k] == ' ' && k) space = k;
  }
  take = k;
  if (k <= w && k < n && p[k] == LINE_END) {
    take = k + 1; /* the line ends within the row */
  } else if (k > w) {
    if (space) { /* at the last space, dropped: the line's end with it when it follows */
      k = space;
      take = k + 1;
      if (take < n && p[take] == LINE_END) {
        ++take;
      } else if (take < n) {
        ends = 0;
      }
    } else { /* a word longer than the row: cut */
      k = w;
      take = w;
      ends = 0;
    }
  }
  r->text = p;
  r->length = (uint8_t)k;
  v->head = (uint8_t)(p + take - v->buf);
  v->first = (uint8_t)ends;
  if (ends) ++v->at_line;
  return QV_OK;
}

static unsigned packed_size(const uint8_t* p) { return HEAD + KIT_SIZE(p[HEIGHT_AT]); }

static void unpack(qv_view_mark* m, const uint8_t* p) { copy(m, p, packed_size(p)); }

/* At the top of screen at_screen: the mark of every 2^shift-th screen, the pool halved (every
 * other mark kept) when full. */
static void keep_mark(qv_view* v) {
  uint16_t s = v->at_screen;
  qv_view_mark m;
  unsigned size;
  if (s & ((1u << v->shift) - 1) || (uint16_t)(s >> v->shift) != v->count) return;
  mark_here(v, &m);
  size = HEAD + KIT_SIZE(m.kit.height);
  while (v->count == QV_VIEW_MARKS || v->used + size > QV_VIEW_POOL) {
    uint8_t* from = v->pool;
    uint8_t* to = v->pool;
    unsigned i;
    for (i = 0; i < v->count; ++i) {
      unsigned n = packed_size(from);
      if (!(i & 1)) {
        copy(to, from, n);
        to += n;
      }
      from += n;
    }
    v->count = (uint8_t)((v->count + 1u) >> 1);
    v->used = (uint16_t)(to - v->pool);
    ++v->shift;
    if (s & ((1u << v->shift) - 1)) return; /* the next one is further on */
  }
  copy(v->pool + v->used, &m, size);
  v->used = (uint16_t)(v->used + size);
  ++v->count;
}

/* Shows screen `goal` (from the first mark's), or else the last screen. Screens are laid unseen
 * from the nearest place before it; the one found is laid again from its top, drawn (SHOWN). */
static qv_err go(qv_view* v, uint16_t goal) {
  unsigned kind = TO_SCREEN;
  qv_view_mark top;
  qv_view_row r;
  qv_err err;
  const uint8_t* p = v->pool;
  const uint8_t* chosen = p;
  unsigned i;
  unsigned start = 0;
  unsigned row;
  int cursor = v->at_top;          /* the next row is a screen's top: a place to lay from */
  v->at_top = 0;                   /* until a screen is shown whole */
  for (i = 1; i < v->count; ++i) { /* the last mark before the goal */
    p += packed_size(p);
    if ((uint16_t)(i << v->shift) > goal) break;
    chosen = p;
    start = i << v->shift;
  }
  /* Paging on: from where the screen shown ended, when no mark is nearer. */
  if (cursor && v->at_screen >= start && v->at_screen <= goal) goto laying;
  unpack(&top, chosen);
  err = resume(v, &top);
  if (err) return err;
  v->at_screen = (uint16_t)start;
laying:
  for (;;) {
    mark_here(v, &top);
    keep_mark(v);
    if (v->at_screen >= goal) kind = SHOWN;
    for (row = 0; row < v->height; ++row) {
      err = next_row(v, &r);
      if (err) return err;
      if (kind == SHOWN) {
        v->draw(v->author, (uint8_t)row, &r);
      } else if (r.flags & QV_VIEW_BLANK) {
        break;
      }
    }
    err = refill(v);
    if (err) return err;
    if (kind == SHOWN) break;
    if (row < v->height || v->head == v->tail) { /* found here, or this screen is the last */
      err = resume(v, &top);
      if (err) return err;
      kind = SHOWN;
      continue;
    }
    ++v->at_screen;
  }
  v->screen = v->at_screen++;
  v->line = top.line;
  v->last = v->head == v->tail;
  v->at_top = !v->last;
  return QV_OK;
}

/* Makes the row at `m` the top of screen 0, the first mark (go keeps it), the others dropped:
 * where a jump lands. The screens count from there, from the text's start when it is there. */
static qv_err reset(qv_view* v, const qv_view_mark* m) {
  qv_err err = resume(v, m);
  v->count = 0;
  v->used = 0;
  v->shift = 0;
  v->at_screen = 0;
  v->at_top = 1;
  v->anchored = m->kit.pos + m->drop != TEXT_START;
  return err;
}

/* From place i of the kit's (the text's start, then its seek points), the first line start at or
 * after the goal, a kit's place (TO_POS), or of line `goal` (TO_LINE), into *m; past the end of
 * the text, the last one met. *met: a line start was met at all. The kit reads on from the place
 * without laying rows: bytes are only looked at for line ends. */
static qv_err scan(qv_view* v, unsigned i, unsigned kind, uint32_t goal, qv_view_mark* m,
                   int* met) {
  qv_mark* at = &v->read_at[1];
  uint16_t line;
  unsigned got;
  unsigned j;
  int start;
  qv_err err = qv_seek_mark(v->st, i, at, &line);
  if (!err) err = qv_resume(v->st, at);
  if (err) return err;
  start = at->flags & QV_AT_LINE_START;
  *met = start;
  if (start) { /* the place itself, met before any byte (an empty text has no other) */
    copy(&m->kit, at, KIT_SIZE(at->height));
    m->drop = 0;
    m->line = line;
    m->first = 1;
  }
  for (;;) {
    qv_take_mark(v->st, at);
    err = qv_read(v->st, v->buf, sizeof v->buf, &got);
    if (err) return err;
    for (j = 0; j < got; ++j) {
      if (start) {
        copy(&m->kit, at, KIT_SIZE(at->height));
        m->drop = (uint8_t)j;
        m->line = line;
        m->first = 1;
        *met = 1;
        if (kind == TO_LINE ? line >= goal : at->pos + j >= goal) return QV_OK;
      }
      start = v->buf[j] == LINE_END;
      if (start) ++line;
    }
    if (got < sizeof v->buf) return QV_OK;
  }
}

/* The last of the kit's places before line `line` (TO_LINE) or before a kit's place (TO_POS), the
 * text's start at least. */
static unsigned place_before(qv_view* v, unsigned kind, uint32_t goal) {
  unsigned i = qv_seek_count(v->st);
  uint16_t line;
  while (--i) {
    qv_seek_mark(v->st, i, &v->read_at[0], &line);
    if (kind == TO_LINE ? line < goal : v->read_at[0].pos < goal) break;
  }
  return i;
}

/* Shows the screen whose top is the first row of the first line that starts at or after a kit's
 * place (TO_POS), or of line `goal` (TO_LINE); else of the last line. Read from the last of the
 * kit's places before the goal, a few KB at most in a long text; from the one before when the
 * line started before it. */
static qv_err jump(qv_view* v, unsigned kind, uint32_t goal) {
  qv_view_mark m;
  int met;
  unsigned i = place_before(v, kind, goal);
  qv_err err;
  v->at_top = 0; /* until a screen is shown whole */
  for (;;) {
    err = scan(v, i, kind, goal, &m, &met);
    if (err) return err;
    if (met || !i) break;
    --i;
  }
  err = reset(v, &m);
  return err ? err : go(v, 0);
}

/* Back from the top of the screens since a jump: the screen of the rows before it, laid from a
 * line start at least a screen before (from the kit's places), or the text's first screen. */
static qv_err back_past(qv_view* v) {
  qv_view_mark from;
  qv_view_row r;
  uint32_t goal; /* the top's place, from the first mark's fields */
  uint16_t line;
  unsigned rows = 0;
  unsigned i;
  int met;
  qv_err err;
  copy(&line, v->pool + offsetof(qv_view_mark, line), sizeof line);
  copy(&goal, v->pool + HEAD + offsetof(qv_mark, pos), sizeof goal);
  goal += v->pool[offsetof(qv_view_mark, drop)];
  v->at_top = 0;
  i = place_before(v, TO_LINE, line);
  for (;; --i) {
    err = scan(v, i, TO_POS, 0, &from, &met); /* its first line start */
    if (!err) err = resume(v, &from);
    for (rows = 0; !err && row_pos(v) < goal; ++rows) {
      err = next_row(v, &r);
      if (r.flags & QV_VIEW_BLANK) break;
    }
    if (err) return err;
    if (rows >= v->height || !i) break;
  }
  if (rows > v->height) { /* the row a screen before the top */
    err = resume(v, &from);
    for (rows -= v->height; !err && rows; --rows) err = next_row(v, &r);
    if (!err) err = refill(v);
    if (err) return err;
    mark_here(v, &from);
  }
  err = reset(v, &from);
  return err ? err : go(v, 0);
}

qv_err qv_view_open(qv_view* v, qv_state* st, const uint8_t* var, uint32_t avail, unsigned width,
                    unsigned height, qv_view_draw* draw, void* author) {
  qv_err err;
  if (!width || width > QV_VIEW_MAX_WIDTH || !height || height > 255 || !draw) {
    return QV_VIEW_MISUSE;
  }
  err = qv_open(st, var, avail);
  if (err) return err;
  if (!(st->flags & QV_TEXT)) return QV_BAD_LAYOUT; /* data, not a text */
  {
    uint8_t* b = (uint8_t*)v; /* every field but the pool: 0 */
    unsigned n = offsetof(qv_view, pool);
    while (n--) *b++ = 0;
  }
  v->st = st;
  v->draw = draw;
  v->author = author;
  v->width = (uint8_t)width;
  v->height = (uint8_t)height;
  v->first = 1;
  v->at_top = 1;
  qv_take_mark(st, &v->read_at[1]);
  copy(&v->read_at[0], &v->read_at[1], sizeof v->read_at[0]);
  keep_mark(v);
  return go(v, 0);
}

qv_err qv_view_show(qv_view* v, uint16_t screen) {
  if (v->anchored) { /* the screens from the text's start again */
    qv_view_mark m;
    uint16_t line;
    qv_err err = qv_seek_mark(v->st, 0, &m.kit, &line);
    m.drop = 0;
    m.line = 0;
    m.first = 1;
    if (!err) err = reset(v, &m);
    if (err) return err;
  }
  return go(v, screen);
}

qv_err qv_view_next(qv_view* v) { return v->last ? QV_OK : go(v, (uint16_t)(v->screen + 1u)); }

qv_err qv_view_back(qv_view* v) {
  if (v->screen) return go(v, (uint16_t)(v->screen - 1u));
  return v->anchored ? back_past(v) : QV_OK;
}

qv_err qv_view_jump_line(qv_view* v, uint16_t line) {
  return jump(v, TO_LINE, line ? line - 1u : 0u);
}

qv_err qv_view_jump(qv_view* v, uint16_t num, uint16_t den) {
  /* The body's length times num / den, by shifts and subtractions: no 32-bit divide. */
  uint16_t length = (uint16_t)(v->st->size_field - 4u);
  uint32_t rest = (uint32_t)length * num;
  uint16_t q = 0;
  int i;
  if (!den || num > den) return QV_VIEW_MISUSE;
  for (i = 15; i >= 0; --i) {
    if (rest >= (uint32_t)den << i) {
      rest -= (uint32_t)den << i;
      q = (uint16_t)(q | 1u << i);
    }
  }
  return jump(v, TO_POS, TEXT_START + (uint32_t)q);
}

const char* qv_view_message(qv_err err) {
  static const char* const kMessages[] = {
      "OK",
      "This text is damaged",
      "Not a compressed text",
      "Not a compressed text this viewer reads", /* the grammar methods, to the order-0 kit too */
      "Not enough memory to show this text",
      "Viewer fault: please report it"};
  /* By code: QV_OK, QV_TRUNCATED .. QV_BAD_MARK, then the core's. */
  static const uint8_t kMessageOf[] = {0, 1, 3, 2, 1, 1, 1, 1, 1, 1, 2, 1, 5, 4, 5};
  return kMessages[(unsigned)err < sizeof kMessageOf ? kMessageOf[err] : 5];
}
