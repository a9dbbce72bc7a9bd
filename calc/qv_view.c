/* The viewer's core (qv_view.h): rows laid from a buffer of the kit's bytes, screens from the
 * nearest sparse mark. */
#include "qv_view.h"

#define LINE_END 0x0D
#define NEED(v) ((unsigned)(v)->width + 3) /* a row's bytes at most: command, text, space, end */
#define TO_SCREEN 0
#define TO_LINE 1
#define TO_POS 2
#define SHOWN 3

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

/* Whether a row at `m` (of screen `screen`) is at or before the goal. */
static int before(const qv_view_mark* m, uint16_t screen, unsigned kind, uint32_t goal) {
  if (kind == TO_SCREEN) return screen <= goal;
  if (kind == TO_LINE) return m->line < goal || (m->line == goal && m->first);
  return m->kit.pos + m->drop <= goal;
}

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

/* Shows the screen that the goal names: a screen, the first row of a line (from 0), or the row
 * that holds a byte (the kit's place), or else the last screen. Screens are laid unseen from
 * the nearest place before it; the one found is laid again from its top, drawn (SHOWN). */
static qv_err go(qv_view* v, unsigned kind, uint32_t goal) {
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
    unpack(&top, p);
    if (!before(&top, (uint16_t)(i << v->shift), kind, goal)) break;
    chosen = p;
    start = i << v->shift;
  }
  /* Paging on: from where the screen shown ended, when no mark is nearer. */
  if (cursor && kind == TO_SCREEN && v->at_screen >= start && v->at_screen <= goal) goto laying;
  unpack(&top, chosen);
  err = resume(v, &top);
  if (err) return err;
  v->at_screen = (uint16_t)start;
laying:
  for (;;) {
    mark_here(v, &top);
    keep_mark(v);
    if (kind == TO_SCREEN && v->at_screen >= goal) kind = SHOWN;
    for (row = 0; row < v->height; ++row) {
      if (kind == TO_LINE && v->first && v->at_line >= goal) break;
      err = next_row(v, &r);
      if (err) return err;
      if (kind == SHOWN) {
        v->draw(v->author, (uint8_t)row, &r);
      } else if ((r.flags & QV_VIEW_BLANK) || (kind == TO_POS && goal < row_pos(v))) {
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
  return go(v, TO_SCREEN, 0);
}

qv_err qv_view_show(qv_view* v, uint16_t screen) { return go(v, TO_SCREEN, screen); }

qv_err qv_view_next(qv_view* v) {
  return v->last ? QV_OK : go(v, TO_SCREEN, (uint16_t)(v->screen + 1u));
}

qv_err qv_view_back(qv_view* v) {
  return v->screen ? go(v, TO_SCREEN, (uint16_t)(v->screen - 1u)) : QV_OK;
}

qv_err qv_view_jump_line(qv_view* v, uint16_t line) {
  return go(v, TO_LINE, line ? line - 1u : 0u);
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
  return go(v, TO_POS, 4u + (uint32_t)q);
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
