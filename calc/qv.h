/* The decoder kit for a calculator text viewer: reads a text that quorvel compressed, page by
 * page, straight from the variable's data in calculator memory.
 *
 * Freestanding C99: no library beyond <stdint.h> and <stddef.h>, no allocation, no recursion,
 * no global state, no floating point, no 32-bit multiply or divide; correct with a 16-bit int.
 * All the kit's memory is the qv_state block that the caller owns; the compressed data is read
 * in place and never past the length the caller gives.
 *
 * A viewer's use:
 *
 *   qv_state st;          (3,876 bytes on the 68000, 502 with QV_ORDER0_ONLY)
 *   qv_mark screen[64];   (one mark per screen, to scroll back)
 *   if (qv_open(&st, var, var_size) != QV_OK) ... say why (qv_open's code) and stop
 *   qv_take_mark(&st, &screen[0]);
 *   for each line of the screen: qv_read_line(&st, buf, sizeof buf, &line), show it
 *   qv_take_mark(&st, &screen[1]);        the next screen starts here
 *   ... back to screen k: qv_resume(&st, &screen[k]), then read its lines again.
 */
#ifndef QUORVEL_CALC_QV_H_
#define QUORVEL_CALC_QV_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Why data was refused. The first eight are the refusals of the format's reference decoder,
 * in its order; the others are the kit's own. */
typedef enum qv_err {
  QV_OK = 0,
  QV_TRUNCATED = 1,        /**< the stream ends inside its header or before its last code */
  QV_BAD_HEADER = 2,       /**< no known method, or a length field out of range */
  QV_BAD_VERSION = 3,      /**< a format version the kit does not know */
  QV_BAD_CODE_LENGTHS = 4, /**< the code-length table is malformed or its code incomplete */
  QV_BAD_RULES = 5,        /**< a rule refers to no symbol, or expands deeper than allowed */
  QV_BAD_STREAM = 6,       /**< stray padding bits, or the index of a rule that is not there */
  QV_LENGTH_MISMATCH = 7,  /**< whole bytes follow the last code, or an expansion goes past */
  QV_TOO_LARGE = 8,        /**< the stream (64 KB) or the decoded length (4 GB) is too long */
  QV_BAD_CHECK = 9,        /**< the decoded text does not match the stream's check value */
  QV_BAD_LAYOUT = 10,      /**< the variable data is not laid out as quorvel writes it */
  QV_NOT_ORIGINAL = 11,    /**< the decoded text does not match the original-size field */
  QV_BAD_MARK = 12         /**< a mark that does not belong to this stream */
} qv_err;

/* The grammar methods' bounds: the built-in grammar's rules, and the deepest expansion. Build
 * with QV_ORDER0_ONLY defined for a kit of the order-0 methods alone, in a smaller state. */
#define QV_GRAMMAR_RULES 1600
#define QV_STACK_DEPTH 24
#define QV_END 16
#ifdef QV_ORDER0_ONLY
#define QV_LISTED 256
#define QV_CODE_TABLES 2
#else
#define QV_LISTED (256 + QV_GRAMMAR_RULES)
#define QV_CODE_TABLES 3
#define QV_RULES 32
#endif

/** A place in the decoded text, taken by qv_take_mark and given back to qv_resume: 64 bytes on
 * the 68000 (10 with QV_ORDER0_ONLY). Inside a grammar symbol's expansion it holds what is left
 * of it, the expansion stack, and inside a reference both places, so that resuming costs the
 * same wherever it lands. */
typedef struct qv_mark {
  uint32_t pos;   /**< offset in the decoded data */
  uint32_t bit;   /**< offset in the stream, in bits, of the next code */
  uint8_t flags;  /**< QV_AT_LINE_START, and a bit of the kit's own for a seek point's mark */
  uint8_t height; /**< of the expansion stack: 0 between two symbols */
#ifndef QV_ORDER0_ONLY
  uint16_t left; /**< inside a reference: the symbols it still takes (else 0) */
  uint32_t back; /**< inside a reference: the bit offset where reading goes on after it */
  uint16_t stack[QV_STACK_DEPTH]; /**< the symbols still to expand, the stack's bottom first */
#endif
} qv_mark;

/** The caller's state block: its fields are the kit's own. */
typedef struct qv_state {
  const uint8_t* data; /* the stream */
  uint32_t bit;        /* offset in the stream, in bits, of the next code */
  uint32_t pos;        /* offset of the next byte in the decoded data */
  uint32_t stop;       /* where reading ends: the end of the text or of the data */
  uint32_t payload;    /* bit offset of the first code */
  uint16_t len;        /* bytes of the stream */
  uint16_t size_field; /* of a text; the cursor must follow it */
  uint16_t cursor;     /* of a text */
  uint8_t method;      /* the low four bits of the format byte */
  uint8_t flags;       /* QV_TEXT, QV_AT_LINE_START, QV_SINGLE */
  uint8_t err;         /* the error that reading met, kept until qv_resume */
  uint8_t min;         /* the shortest code length */
  uint8_t s1, s2;      /* the check sums */
  uint16_t check;      /* the stream's check value of the decoded data */
  uint32_t summed;     /* the check sums cover the decoded data up to there */
#ifndef QV_ORDER0_ONLY
  /* The grammar methods: the stream's rules are read in place, 2 x width bits each from bit
   * `rules` on; the stack holds the symbols still to expand, right sides of rules. */
  uint16_t rule_count;
  uint16_t rules;
  uint8_t width;
  uint8_t sp; /* the height of the expansion stack */
#endif
  /* Canonical decoding, for each code length l: code[l], the last 16-bit window that starts a
   * code of length l or less; code[QV_END + l], where the listed symbols of length l or less
   * end in the list; and for the grammar methods code[QV_RULES + l], the file rules of length l
   * or less (the escape of the built-in code counts as one). With d = 16 - l, window w of
   * length l is list[code[QV_END + l - 1] + ((w - code[l - 1] - 1) >> d)] when that index is
   * below code[QV_END + l], and else file rule code[QV_RULES + l] - 1 - ((code[l] - w) >> d). */
#ifdef QV_ORDER0_ONLY
  uint16_t code[QV_CODE_TABLES * 16];
#endif
  /* The symbols by code (within 128 bytes of the state's start, where the 68000 reaches them
   * in one instruction): the byte values of an order-0 code, a table's tokens while it is
   * read, or the base symbols of a grammar's code, which take 11 bits: their low 8 bits here,
   * the bits above in `high`, 4 bits each (symbol 2i's in the low half of byte i). */
  uint8_t list[QV_LISTED];
#ifdef QV_ORDER0_ONLY
  uint8_t lengths[128]; /* while an order-0 table is read: the length of each value, two a byte */
#else
  uint8_t high[QV_LISTED / 2]; /* (and while an order-0 table is read, the lengths as above) */
  union {
    uint16_t stack[QV_STACK_DEPTH + 1]; /* the first left unused (qv.c says why) */
    /* while a grammar's symbol-code table is read: the code length of each base symbol by its
     * place in the built-in order, two a byte */
    uint8_t ranked[QV_LISTED / 2];
  } work;
  uint16_t code[QV_CODE_TABLES * 16]; /* after the list, which the 68000 reaches faster first */
#endif
  /* The stream's seek points (qv_seek_mark), a table of seek_count from bit seek_table on (0:
   * none), each its place, bit offset, line and check value in fields of the widths given; and
   * seek_next, the first at or after pos, whose place is seek_pos (else stop): reading stops
   * there to check it. */
  uint32_t seek_pos;
  uint32_t seek_back; /* the place of the seek point before seek_next, or 0 */
  uint16_t seek_count;
  uint16_t seek_next;
  uint8_t seek_table;
  uint8_t seek_width[3];
#ifndef QV_ORDER0_ONLY
  /* The methods with references (2 and 3, read as 8 and 9 with QV_REFERENCES in flags): inside
   * one, the bit offset where reading goes on after it and the symbols it still takes; with a
   * table, the number (from the file rules' first) that the reference's code decodes to. */
  uint32_t ref_back;
  uint16_t ref_left;
  uint16_t ref_slot;
#endif
} qv_state;

#define QV_TEXT 1          /**< the data is a calculator text; reading gives its lines */
#define QV_AT_LINE_START 2 /**< the next byte is the command character of a line */
#define QV_SINGLE 4        /**< one value only: the payload has no bits */

/** Opens the variable data of a compressed text as it sits in memory (size field, original
 * size field, the stream, 00, end tag), `avail` bytes of which may be read. Checks the layout,
 * the stream's header and that the decoded text is the original's; then reading gives the
 * text's lines, the bytes between the cursor field and the closing 00 (its size field and cursor
 * are in st->size_field and st->cursor). Data that is not a text is read whole. */
qv_err qv_open(qv_state* st, const uint8_t* var, uint32_t avail);

/** Opens a bare stream of `len` bytes; reading gives the decoded data as the compressor was
 * given it, but for the text methods, which keep a text's size field, cursor and closing 00 E0
 * in the header: reading gives their lines, and QV_TEXT is set. */
qv_err qv_open_stream(qv_state* st, const uint8_t* stream, uint32_t len);

/** Decodes the next up to `max` bytes into `buf`; *got is how many. At the end *got is 0.
 * An error (the stream found truncated or ill-ended when its last code is reached) is returned
 * again by every read until qv_resume; the bytes before it are delivered. */
qv_err qv_read(qv_state* st, uint8_t* buf, unsigned max, unsigned* got);

/** A piece of a line, as qv_read_line gives it. */
typedef struct qv_line {
  const uint8_t* text; /**< the characters, without the command character and the 0x0D */
  uint16_t length;
  uint8_t command; /**< the line's command character, when QV_LINE_START */
  uint8_t flags;   /**< QV_LINE_START, QV_LINE_END */
} qv_line;

#define QV_LINE_START 1 /**< the piece starts its line */
#define QV_LINE_END 2   /**< the piece ends its line (a 0x0D, or the end of the text) */

/** Reads the next piece of a line into `buf`, `max` bytes of room, and describes it in *line
 * (pointing into `buf`): up to max - 2 characters of text, every piece alike, as the command
 * character and the 0x0D take the other two bytes. A line longer than that comes in pieces; the
 * piece that holds its last character ends it (QV_LINE_END), so that each piece is a row of the
 * screen and none is only the line end: after a full piece the kit looks at the next byte, and
 * reads it into the piece when it is the line end. (A `max` below 3 gives pieces of `max` bytes,
 * those two counted.) At the end of the text both line->flags and line->length are 0. */
qv_err qv_read_line(qv_state* st, uint8_t* buf, unsigned max, qv_line* line);

/** The places where reading can start without reading what comes before, for a jump into a long
 * text: the text's start (place 0), then the seek points that the compressor put in a long
 * text's stream (one every few KB), in order. */
unsigned qv_seek_count(const qv_state* st);

/** Place `i` (below qv_seek_count) as a mark to give qv_resume (its flags say whether a line
 * starts there), and the number of the line it is in (from 0). Reading on from a seek point checks
 * what it reads against the stream's check value from there: the kit checks each seek point as
 * reading reaches it. */
qv_err qv_seek_mark(qv_state* st, unsigned i, qv_mark* mark, uint16_t* line);

/** The current place, to come back to with qv_resume. */
void qv_take_mark(const qv_state* st, qv_mark* mark);

/** Goes back (or forward) to a mark taken on this stream; clears a reading error. */
qv_err qv_resume(qv_state* st, const qv_mark* mark);

#ifdef QV_COUNT_WORK
/** The kit's steps so far, in a build for its tests (qv.c). */
extern unsigned long qv_work;
#endif

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_CALC_QV_H_ */
