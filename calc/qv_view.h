/* A viewer's core above the decoder kit (qv.h): lays a calculator text's lines into screens of a
 * given width and height, pages forward and back in a text of any length, jumps to a fraction of
 * the text or to a line, and names each refusal in a short message for the user.
 *
 * Freestanding C99 as the kit is: no allocation, no recursion, no global state, no floating
 * point, no 32-bit multiply or divide, correct with a 16-bit int. All its memory is the qv_view
 * block that the caller owns, beside the kit's qv_state.
 *
 * The layout. Each line of the text starts a row; its first byte is the line's command
 * character (given to the row, not counted in the width), a 0x0D ends it. A line longer than the
 * width is wrapped: a row ends at the last space that leaves at most `width` characters before
 * it, the space dropped (and the line's end with it, when the line ends there); a word longer
 * than the width is cut at the width. Screen k is rows k * height to k * height + height - 1;
 * rows past the end of the text are drawn blank.
 *
 * Paging back: the core keeps a mark at the start of every 2^shift-th screen laid, up to
 * QV_VIEW_MARKS of them in QV_VIEW_POOL bytes, halved when full (every other mark dropped,
 * shift + 1); a screen is laid from the nearest mark before it, or from where the last one drawn
 * ended. With 40 marks a text of 160 screens keeps a mark every 4 screens: going back lays out
 * at most 3 screens unseen.
 *
 * A viewer's use (draw_row is the author's: the calculator's drawing of one row):
 *
 *   static qv_state st;
 *   static qv_view view;
 *   qv_err err = qv_view_open(&view, &st, var, var_size, 40, 14, draw_row, 0);
 *   while (!err) {
 *     key = wait for a key;
 *     if (key == DOWN) err = qv_view_next(&view);
 *     if (key == UP) err = qv_view_back(&view);
 *     if (key == '5') err = qv_view_jump(&view, 50, 100);
 *     ...
 *   }
 *   show qv_view_message(err);
 */
#ifndef QUORVEL_CALC_QV_VIEW_H_
#define QUORVEL_CALC_QV_VIEW_H_

#include "qv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The widest row (at most 64: a mark's drop counts to 3 x (width + 3) in a byte), the sparse
 * marks at most, and the bytes that hold them: a mark takes 14 bytes (20 in the whole kit), and in
 * the grammar methods 2 more for each symbol of the kit's expansion stack at its place (qv_mark).
 * They size qv_view: build the core and its callers alike. */
#ifndef QV_VIEW_MAX_WIDTH
#define QV_VIEW_MAX_WIDTH 64
#endif
#ifndef QV_VIEW_MARKS
#define QV_VIEW_MARKS 40
#endif
#ifndef QV_VIEW_POOL
#ifdef QV_ORDER0_ONLY
#define QV_VIEW_POOL (QV_VIEW_MARKS * 14)
#else
#define QV_VIEW_POOL 800
#endif
#endif

/* The core's own refusals, beside the kit's qv_err codes. */
#define QV_VIEW_NO_MEMORY ((qv_err)13) /**< for the author: no memory for the state blocks */
#define QV_VIEW_MISUSE ((qv_err)14)    /**< a width, height or fraction out of range */

/** A row to draw, valid during the call to the author's draw_row. */
typedef struct qv_view_row {
  const uint8_t* text; /**< its characters, in the calculator's character set */
  uint8_t length;      /**< at most the width */
  uint8_t command;     /**< the line's command character, on its first row (0 for an empty line) */
  uint8_t flags;       /**< QV_VIEW_FIRST, QV_VIEW_BLANK */
  uint8_t spare;
} qv_view_row;

#define QV_VIEW_FIRST 1 /**< the row starts its line */
#define QV_VIEW_BLANK 2 /**< below the end of the text: nothing to show */

/** The author's drawing of row `row` (0 at the top) of the screen. */
typedef void qv_view_draw(void* author, uint8_t row, const qv_view_row* r);

/** Where a row starts: the bytes after a mark of the kit at or before its first byte. In the
 * pool, each is its first four bytes and as much of `kit` as its expansion stack fills. */
typedef struct qv_view_mark {
  uint16_t line; /* the row's line, from 0 */
  uint8_t drop;  /* bytes from `kit` to the row */
  uint8_t first; /* the row starts its line */
  qv_mark kit;
} qv_view_mark;

/** The caller's block: its fields are the core's own, but for those marked "shown". */
typedef struct qv_view {
  qv_state* st;
  qv_view_draw* draw;
  void* author;
  uint16_t screen;  /* shown: the screen on display, from 0 */
  uint16_t line;    /* shown: the line of its first row, from 0 */
  uint8_t last;     /* shown: it is the text's last screen */
  uint8_t anchored; /* shown: screens count from the last jump's (0), not from the text's start */
  uint8_t width;
  uint8_t height;
  uint8_t shift; /* mark k is at the start of screen k << shift */
  uint8_t count; /* marks in use */
  /* The layout's place: the next row, on screen `at_screen` when `at_top` (at its top). */
  uint8_t first;  /* the next row starts its line */
  uint8_t ended;  /* the kit has given the whole text */
  uint8_t at_top; /* the next row is the top of screen at_screen, and there is one */
  uint16_t at_screen;
  uint16_t at_line;
  /* buf[head..tail): bytes read from the next row's first on; two marks of the kit, taken
   * before the last two reads into buf, one of which is at or before the next row */
  uint8_t head;
  uint8_t tail;
  qv_mark read_at[2];
  uint16_t used;              /* bytes of the pool */
  uint8_t pool[QV_VIEW_POOL]; /* the sparse marks, one after the other */
  uint8_t buf[2 * (QV_VIEW_MAX_WIDTH + 3)];
} qv_view;

/** Opens the variable data of a compressed text (qv_open) into `st`, and shows its first
 * screen of `height` rows (1 to 255) of `width` characters (1 to QV_VIEW_MAX_WIDTH). */
qv_err qv_view_open(qv_view* v, qv_state* st, const uint8_t* var, uint32_t avail, unsigned width,
                    unsigned height, qv_view_draw* draw, void* author);

/** Shows the next screen; at the last one, does nothing. */
qv_err qv_view_next(qv_view* v);

/** Shows the screen before; at the first one, does nothing. */
qv_err qv_view_back(qv_view* v);

/** Shows screen `screen` (from 0), or the last one when the text has fewer. */
qv_err qv_view_show(qv_view* v, uint16_t screen);

/** Shows the screen that holds the byte at `num`/`den` of the text's lines (50, 100: half way;
 * num = den: the last screen). */
qv_err qv_view_jump(qv_view* v, uint16_t num, uint16_t den);

/** Shows the screen that holds the first row of line `line` (1 is the first), or the last one. */
qv_err qv_view_jump_line(qv_view* v, uint16_t line);

/** A short message for the user about `err`: QV_OK, the kit's codes and the core's. */
const char* qv_view_message(qv_err err);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_CALC_QV_VIEW_H_ */
