/* The decoder kit (qv.h). The stream format is docs/format.md's; this is its decoding
 * algorithm, with the canonical search done on a 16-bit window against left-justified limits
 * instead of bit by bit: one comparison per code length, from the shortest one used. The
 * order-0 codes and the grammar's share the code tables (qv.h); each has its own loop, the one
 * of every byte (decode, expand).
 *
 * One file of over 600 lines on purpose: a viewer's author copies qv.h, qv.c and qv_model.inc
 * into a calculator program, and a single translation unit is what lets GCC keep the reading
 * loops' helpers inline and static, which the kit's cycle and code-size figures rest on. */
#include "qv.h"

#include "qv_model.inc"

#define NO_STOP 0x100 /* a stop byte that never matches */
#define FORMAT_VERSION 1
#define METHOD_STORED 0
#define METHOD_HUFFMAN 4    /* bit 2: Huffman coded */
#define METHOD_BUILT_IN 1   /* bit 0: the built-in code, no table */
#define METHOD_FIRST_TEXT 6 /* 6 and 7, and the grammar methods: a calculator text, framed */
#define METHOD_GRAMMAR 8    /* 8 with a symbol-code table, 9 with the built-in code */
/* With a check value: the stored bytes, and from 12 on the order-0 methods 4 to 7. */
#define METHOD_STORED_CHECKED 1
#define METHOD_CHECKED 12
#ifdef QV_ORDER0_ONLY
#define METHOD_LAST 7
#define LENGTHS(st) ((st)->lengths)
#else
#define METHOD_LAST 9
#define LENGTHS(st) ((st)->high)
#endif
#define TOKEN_ESCAPE 0
#define TOKEN_ABSENT 12
#define DELTA_BIAS 6   /* token t gives the prior length + t - 6 */
#define FIRST_SPARSE 8 /* contexts from 8 on list present values only */
#define UNSEEN_CONTEXT 12
#define LINE_END 0x0D
#define ANY_ORIGINAL 0x10000    /* a bare stream: no original-size field to match */
#define OPEN_VARIABLE 8         /* st->flags when open_data is given variable data */
#define CHECKED 16              /* st->flags: the stream carries a check value (st->check) */
#define SEEK_BAD 32             /* st->flags: a seek point was found wrong, until qv_resume */
#define REFERENCES 0x80         /* st->flags: a grammar method with references (2 or 3) */
#define MARK_AT_SEEK_POINT 0x80 /* in a mark's flags: made by qv_seek_mark */
#define NO_SUMS 0xFFFFFFFFu     /* st->summed when the sums hold nothing of this reading */
#define END_TAG 0xE0
#define SEEK_FLAG                                                                \
  0x20 /* in the format byte: a text's seek points follow its size field, cursor \
        */

/* Each number above, qv.h's and those written in the code below are the format's, as the
 * compressor has them (qv_model.inc, generated from it): a change there stops the build here. C99
 * has no static assertion: an array of -1 bytes is an error. */
#define SAME(name, holds) typedef char name[(holds) ? 1 : -1]
SAME(same_version, FORMAT_VERSION == QV_FORMAT_VERSION);
SAME(same_methods, METHOD_STORED == QV_METHOD_STORED && METHOD_HUFFMAN == QV_METHOD_TABLE &&
                       METHOD_STORED_CHECKED == QV_METHOD_STORED_CHECKED &&
                       METHOD_CHECKED == QV_METHOD_TABLE_CHECKED &&
                       METHOD_HUFFMAN + METHOD_BUILT_IN == QV_METHOD_BUILT_IN &&
                       METHOD_FIRST_TEXT == QV_METHOD_TEXT_TABLE &&
                       METHOD_FIRST_TEXT + METHOD_BUILT_IN == QV_METHOD_TEXT_BUILT_IN &&
                       METHOD_GRAMMAR == QV_METHOD_GRAMMAR_TABLE &&
                       METHOD_GRAMMAR + METHOD_BUILT_IN == QV_METHOD_GRAMMAR_BUILT_IN);
#ifdef QV_ORDER0_ONLY
SAME(same_last_method, METHOD_LAST == QV_METHOD_TEXT_BUILT_IN);
#else
SAME(same_last_method, METHOD_LAST == QV_METHOD_GRAMMAR_BUILT_IN);
SAME(same_rule_count, QV_GRAMMAR_RULES == QV_BUILT_IN_RULES);
SAME(same_depth, QV_STACK_DEPTH == QV_MAX_STACK_DEPTH);
SAME(same_escape, QV_ESCAPE_LENGTH <= QV_MAX_CODE_LENGTH);
#endif
/* code[] holds a table of 16 words for each length 0..15 (build, decode, expand). */
SAME(same_code_length, QV_END == QV_MAX_CODE_LENGTH + 1);
SAME(same_tokens, TOKEN_ESCAPE == QV_TOKEN_ESCAPE && TOKEN_ABSENT == QV_TOKEN_ABSENT &&
                      DELTA_BIAS == QV_DELTA_BIAS && QV_TOKENS == 13 &&
                      QV_TOKENS == sizeof kTokenLengths[0] * 2 - 1);
/* context(): ranks of a k of 5 and above, -6 and below, as one; dense from -2 on. */
SAME(same_contexts, FIRST_SPARSE == QV_FIRST_SPARSE_CONTEXT &&
                        UNSEEN_CONTEXT == QV_UNSEEN_CONTEXT && QV_CONTEXT_HIGH == 5 &&
                        QV_CONTEXT_LOW == -6 && QV_DENSE_LOW == -2 &&
                        FIRST_SPARSE - QV_CONTEXT_LOW == 14);

/* A loop of the opening that GCC would inline into open_data, where its values lose their
 * registers to the header reading's: kept apart, it runs in registers. */
#ifdef __GNUC__
#define NOINLINE __attribute__((noinline))
#else
#define NOINLINE
#endif

/* GCC's loop optimizer (ivopts) turns the count of bytes left in expand back into a pointer to
 * compare with, which it then keeps in memory, and the 68000 build reads grammar texts 12 cycles
 * a byte slower: left out of fill (and expand with it), as the 16-bit int build leaves it out of
 * all. */
#if defined(__GNUC__) && !defined(__clang__) && defined(__mc68000__)
#define NO_IVOPTS __attribute__((optimize("no-ivopts")))
#else
#define NO_IVOPTS
#endif

/* The tests' count of the kit's steps whose number depends on the input (a byte decoded, a rule
 * expanded, a field read, a byte summed): QV_COUNT_WORK defined, every one adds to qv_work, so
 * that the fuzz target can hold the kit to a bound of its work. A viewer leaves it undefined. */
#ifdef QV_COUNT_WORK
unsigned long qv_work;
#define WORK(n) (qv_work += (n))
#else
#define WORK(n) ((void)0)
#endif

/* The byte `offset` bytes after p, and the offset of `to` after `from`: through addresses as
 * integers, since a compiler whose size_t is 16 bits (GCC's -mshort) takes an offset past 32,767
 * for a negative one, and would read before the variable. GCC for the 68000 keeps a pointer made
 * so in a data register, and moves it to an address register for each byte it reads through it
 * (13 cycles a byte of order-0 reading with a 16-bit int): byte_at's empty asm says where it
 * goes. expand, short of registers, takes address_of (the hint cost it 17 cycles a byte). */
static const uint8_t* address_of(const uint8_t* p, uint32_t offset) {
  return (const uint8_t*)((uintptr_t)p + offset);
}

static const uint8_t* byte_at(const uint8_t* p, uint32_t offset) {
  p = address_of(p, offset);
#if defined(__GNUC__) && defined(__mc68000__)
  __asm__("" : "+a"(p));
#endif
  return p;
}

static uint32_t offset_of(const uint8_t* to, const uint8_t* from) {
  return (uint32_t)((uintptr_t)to - (uintptr_t)from);
}

/* The next k bits (0..16) of the stream; past its end the bits read as zeros. */
static unsigned bits(qv_state* st, unsigned k) {
  uint32_t at = st->bit;
  uint32_t byte = at >> 3;
  uint32_t v = 0;
  unsigned i;
  WORK(1);
  for (i = 0; i < 3; ++i, ++byte) v = v << 8 | (byte < st->len ? *byte_at(st->data, byte) : 0u);
  st->bit += k;
  /* The field to the top of v, then its top 16 bits down: short shifts, and no mask. */
  return (unsigned)((uint32_t)(uint16_t)(v << (8 + (at & 7)) >> 16) >> (16 - k));
}

/* Whether the codes read so far ran past the end of the stream. */
static int past_end(const qv_state* st) { return st->bit > (uint32_t)st->len << 3; }

/* The refusal of a field found wrong: a stream that ran out explains whatever the bits past its
 * end seemed to say. */
static qv_err refusal(const qv_state* st, qv_err why) { return past_end(st) ? QV_TRUNCATED : why; }

/* The value of a width-coded number of width w: a leading one and the w - 1 bits below it.
 * Only the low 32 bits are kept. */
static uint32_t number(qv_state* st, unsigned w) {
  uint32_t v = w ? 1 : 0;
  while (w > 1) {
    v = v << 1 | bits(st, 1);
    --w;
  }
  return v;
}

/* What follows the last code: nothing but zero bits to the end of its byte. */
static qv_err check_end(const qv_state* st) {
  int32_t left = (int32_t)(((uint32_t)st->len << 3) - st->bit);
  if (left < 0) return QV_TRUNCATED;
  if (left >= 8) return QV_LENGTH_MISMATCH;
  return *byte_at(st->data, st->len - 1u) & ((1u << left) - 1) ? QV_BAD_STREAM : QV_OK;
}

/* Clears the state from byte `from` to byte `to` (both even, from below to), a 16-bit word at a
 * time in a loop counted down to -1: the 68000's DBF, and half the steps of a byte loop. */
#ifdef __GNUC__
typedef uint16_t __attribute__((may_alias)) state_word;
#else
typedef uint16_t state_word;
#endif
SAME(even_state, sizeof(qv_state) % 2 == 0);
static void clear(qv_state* st, unsigned from, unsigned to) {
  state_word* w = (state_word*)(void*)((uint8_t*)st + from);
  int16_t left = (int16_t)((to - from) / 2 - 1);
  do *w++ = 0;
  while (--left != -1);
}

/* Code lengths, and the high bits of the grammar's symbols, are kept two a byte: entry 2i in
 * the low four bits of byte i. */
static unsigned length_of(const uint8_t* pairs, unsigned i) {
  unsigned pair = pairs[i >> 1];
  return i & 1 ? pair >> 4 : pair & 15;
}

/* Sets entry i, still 0 (each is set once after open_data clears the state). */
static void set_half(uint8_t* pairs, unsigned i, unsigned v) {
  pairs[i >> 1] |= (uint8_t)(v << ((i & 1) << 2));
}

/* Makes a canonical code, the decoding tables of qv.h, and gives its Kraft sum (2^15 when it is
 * complete). With an alphabet, of values of the given lengths (the 13 tokens of a context, or the
 * 256 bytes; 0 for none), it lists every one, and code[QV_END + l] is what takes a code of length
 * l to its value's place in the list (its first place less its first code); the state's rule
 * counts are 0. With none (the grammar's code), it takes the counts of each length l as given,
 * code[QV_END + l] listed symbols and code[QV_RULES + l] file rules, and code[QV_END + l] becomes
 * the first place of length l in the list, which listing the symbols moves on to their end. */
static uint32_t build(qv_state* st, const uint8_t* lengths, unsigned alphabet) {
  uint16_t* p = st->code;
  uint32_t first = 0; /* the first code of length l, then twice the Kraft sum */
  uint16_t place = 0;
  unsigned l;
#ifndef QV_ORDER0_ONLY
  uint16_t rules = 0;
#endif
  st->min = 0;
  *p = 0xFFFF;
  for (l = 1; l < 16; ++l) {
    unsigned count = *(++p + QV_END);
    unsigned v;
    /* One pass over the values for each length: slower than counting first, but short, and
     * done once a text (and once a context of the table). */
    if (alphabet) {
      unsigned at = place;
      for (v = 0; v < alphabet; ++v) {
        if (length_of(lengths, v) == l) st->list[at++] = (uint8_t)v;
      }
      count = at - place;
    }
    p[QV_END] = (uint16_t)(place - (alphabet ? (uint16_t)first : 0));
    place = (uint16_t)(place + count);
#ifndef QV_ORDER0_ONLY
    count += p[QV_RULES];
    rules = (uint16_t)(rules + p[QV_RULES]);
    p[QV_RULES] = rules;
#endif
    if (!st->min && count) st->min = (uint8_t)l;
    first += count;
    *p = (uint16_t)((uint16_t)(first << (16 - l)) - 1);
    first <<= 1;
  }
  return first >> 1;
}

#ifndef QV_ORDER0_ONLY
/* The grammar methods. Symbols: the bytes, the built-in rules from 256 on, then the stream's
 * own rules (file rules) from GRAMMAR_BASE on; in the built-in code GRAMMAR_BASE is the escape,
 * which a file rule's index follows. */
#define GRAMMAR_BASE (256 + QV_BUILT_IN_RULES)
#define MAX_FILE_RULES 4096
SAME(same_file_rules, MAX_FILE_RULES == QV_MAX_FILE_RULES);
#define NO_CODE 0xFFFFFFFFu

#ifndef QV_M68K_ASM
/* The 32 bits from bit `at` of the stream on: both sides of a file rule (2 x 11 to 2 x 13 bits)
 * at once. Every bit of a rule is in the stream (open_grammar checks it), so that the bytes
 * read are the ones that hold its bits: the first three always, the others when it reaches
 * them. */
static uint32_t window(const qv_state* st, uint32_t at) {
  const uint8_t* p = byte_at(st->data, at >> 3);
  unsigned shift = (unsigned)at & 7;
  unsigned reach = shift + (unsigned)(st->width << 1); /* bits from the first byte's top */
  uint32_t v = (uint32_t)((unsigned)p[0] << 8 | p[1]) << 16 | (unsigned)p[2] << 8;
  if (reach > 24) v |= p[3];
  v <<= shift;
  if (reach > 32) v |= (uint32_t)p[4] >> (8 - shift);
  return v;
}
#endif

/* Lists the base symbols in built-in order (by built-in length, its bytes, then its rules), each
 * at the next place of its code length in the list: in the built-in code (method 9) the built-in
 * length, and the list is that order; with a table (method 8), the length that symbol_table put
 * into st->work.ranked, 0 for a symbol with no code. The canonical code lists the symbols of a
 * length in built-in order. Each length's bytes and rules in a loop of their own, the rules'
 * high bits set in that one only: the walk of every place is most of the opening of a text with
 * a table. */
#define LIST_BASE_PLACE(x, high_bits)                                                \
  do {                                                                               \
    unsigned length = l;                                                             \
    unsigned at;                                                                     \
    if (!built_in) { /* ranked's halves in turn: from 0x10 up, one is still there */ \
      if (pair < 0x10) pair = *ranked++ | 0x100u;                                    \
      length = pair & 15;                                                            \
      pair >>= 4;                                                                    \
      if (!length) continue;                                                         \
    }                                                                                \
    at = st->code[QV_END + length]++;                                                \
    st->list[at] = (uint8_t)(x);                                                     \
    if (high_bits) st->high[at >> 1] |= (uint8_t)(((x) >> 8) << ((at & 1) << 2));    \
  } while (0)

static void list_base(qv_state* st) {
  const uint8_t* byte = kGrammarBytes;
  const uint8_t* ranked = st->work.ranked;
  const unsigned built_in = st->method & METHOD_BUILT_IN;
  unsigned pair = 0; /* the halves of a byte of ranked still to take, above a 1 */
  unsigned rule = 256;
  unsigned l;
  for (l = 1; l < 16; ++l) {
    unsigned n;
    for (n = kGrammarCounts[l][0]; n; --n, ++byte) LIST_BASE_PLACE(*byte, 0);
    for (n = kGrammarCounts[l][1]; n; --n, ++rule) {
      /* two places at a time while a byte of lengths is 0 (most rules have no code) */
      if (!built_in && pair < 0x10) {
        while (n > 2 && !*ranked) {
          ++ranked;
          n -= 2;
          rule += 2;
        }
      }
      LIST_BASE_PLACE(rule, 1);
    }
  }
}
#undef LIST_BASE_PLACE

#endif

/* The bit buffer of decode and expand, in their locals acc (its valid bits from bit 31 down),
 * room (24 less their count: where the next byte goes in), next (the next byte of the stream)
 * and last (its last byte): whole bytes go in while it has room for one, at a shift of room,
 * which a code just taken keeps small (the 68000 shifts a bit position in 2 cycles). Past the
 * end of the stream the bits read as zeros. */
#define REFILL()                      \
  while (room >= 0 && next <= last) { \
    acc |= (uint32_t)*next++ << room; \
    room -= 8;                        \
  }

/* Decodes up to k bytes of an order-0 code into out, stopping after a byte equal to `stop`. A
 * code that runs past the end of the stream is not delivered and sets QV_TRUNCATED. */
static unsigned decode(qv_state* st, uint8_t* out, unsigned k, unsigned stop) {
  /* The bit buffer in locals: the stores through out could otherwise alias it. */
  const uint8_t* next = byte_at(st->data, st->bit >> 3);
  const uint8_t* last = byte_at(st->data, st->len - 1u);
  /* The bits of the first byte already read count against it. */
  int16_t room = (int16_t)(24 + (int16_t)(st->bit & 7));
  uint32_t acc = 0;
  const uint16_t* shortest = st->code + st->min - 1; /* a code has a bit at least */
  uint8_t* at = out;
  uint8_t* end = out + k;
  while (at < end) {
    const uint16_t* p = shortest;
    uint16_t w;
    unsigned l;
    unsigned s;
    REFILL();
    w = (uint16_t)(acc >> 16);
    do ++p;
    while (w > *p);
    l = (unsigned)(p - st->code);
    s = st->list[(uint8_t)((w >> (16 - l)) + p[QV_END])];
    acc <<= l;
    room = (int16_t)(room + l);
    if (room > 24) {
      st->err = QV_TRUNCATED;
      break;
    }
    *at++ = (uint8_t)s;
    WORK(1);
    if (s == stop) break;
  }
  st->bit = (offset_of(next, st->data) << 3) + (uint32_t)room - 24;
  return (unsigned)(at - out);
}

#if !defined(QV_ORDER0_ONLY) && defined(QV_M68K_ASM)
/* expand in the 68000's instructions (qv_m68k.S), which a kit built with QV_M68K_ASM links: its
 * loop keeps every value in a register. It reads these fields at these places. */
static qv_err take_reference(qv_state* st, uint32_t here, uint32_t remaining);
uint32_t qv_expand_m68k(qv_state* st, uint8_t* out, uint32_t k, uint32_t stop,
                        const uint16_t (*rules)[2],
                        qv_err (*reference)(qv_state* st, uint32_t here, uint32_t remaining));
#define expand(st, out, k, stop) \
  ((unsigned)qv_expand_m68k(st, out, k, stop, kRules, take_reference))
/* In `stop`: the loop adds the bytes it gives to the check sums too (st->s1, st->s2); it gives
 * the byte after the last asked for when that is a line end (qv_read_line's look at it, in the
 * loop), and else leaves the stream before it. fill takes LOOK_AHEAD in its `stop` for that, and
 * sets LOOKED_AHEAD in st->flags when the loop looked. */
#define SUMS_IN_LOOP 0x10000ul
#define LINE_END_AFTER 0x20000ul
#define LOOK_AHEAD 0x200
#define LOOKED_AHEAD 64
SAME(asm_fields, offsetof(qv_state, data) == 0 && offsetof(qv_state, bit) == 4 &&
                     offsetof(qv_state, len) == 20 && offsetof(qv_state, method) == 26 &&
                     offsetof(qv_state, err) == 28 && offsetof(qv_state, min) == 29 &&
                     offsetof(qv_state, s1) == 30 && offsetof(qv_state, s2) == 31 &&
                     offsetof(qv_state, rule_count) == 38 && offsetof(qv_state, rules) == 40 &&
                     offsetof(qv_state, width) == 42 && offsetof(qv_state, sp) == 43 &&
                     offsetof(qv_state, list) == 44 && offsetof(qv_state, high) == 1900 &&
                     offsetof(qv_state, work.stack) == 2828 && offsetof(qv_state, code) == 3756 &&
                     offsetof(qv_state, pos) == 8 && offsetof(qv_state, stop) == 12 &&
                     offsetof(qv_state, payload) == 16 && offsetof(qv_state, flags) == 27 &&
                     offsetof(qv_state, ref_back) == 3868 && offsetof(qv_state, ref_left) == 3872 &&
                     offsetof(qv_state, ref_slot) == 3874 && sizeof(uintptr_t) == 4);
SAME(asm_numbers, GRAMMAR_BASE == 1856 && QV_STACK_DEPTH == 24 && LINE_END == 13 &&
                      METHOD_BUILT_IN == 1 && QV_TRUNCATED == 1 && QV_BAD_RULES == 5 &&
                      QV_BAD_STREAM == 6 && QV_END == 16 && REFERENCES == 0x80);
#endif

#ifndef QV_ORDER0_ONLY
/* The next k bits (0..32). */
static uint32_t long_bits(qv_state* st, unsigned k) {
  uint32_t high = k > 16 ? (uint32_t)bits(st, k - 16) << 16 : 0;
  return high | bits(st, k > 16 ? 16 : k);
}

/* Enters the reference whose code starts at bit `here` of the payload, st->bit after it: the bit
 * offset of the first symbol it takes, in as many bits as `here` needs, then the count of the
 * symbols it takes less one (Exp-Golomb); `remaining` bytes are still to come. */
static NOINLINE qv_err take_reference(qv_state* st, uint32_t here, uint32_t remaining) {
  unsigned width = 0;
  unsigned zeros = 0;
  uint32_t from;
  uint32_t more;
  while (width < 32 && ((uint32_t)1 << width) <= here) ++width;
  from = long_bits(st, width);
  while (!bits(st, 1)) {
    if (++zeros > 16 || past_end(st)) return refusal(st, QV_BAD_STREAM);
  }
  zeros += QV_REFERENCE_COUNT_ORDER;
  more = long_bits(st, zeros) + ((uint32_t)1 << zeros) - (1u << QV_REFERENCE_COUNT_ORDER);
  if (past_end(st)) return QV_TRUNCATED;
  if (from >= here) return QV_BAD_STREAM;
  if (more >= remaining) return QV_LENGTH_MISMATCH; /* more symbols than bytes to come */
  st->ref_back = st->bit;
  st->ref_left = (uint16_t)(more + 1);
  st->bit = st->payload + from;
  return QV_OK;
}

/* Decodes up to k bytes of a grammar text into out, stopping after a line end when `stop` is
 * LINE_END (fill's only stop byte; else NO_STOP): the expansion under way, then symbol after
 * symbol. A symbol's code that runs past the end of the stream, a bad escape or a stack too
 * deep stops it with st->err set. A kit with the loop in the 68000's instructions has no need
 * of it. */
#ifndef QV_M68K_ASM
static unsigned expand_in_c(qv_state* st, uint8_t* out, unsigned k, unsigned stop) {
  /* As in decode, the bit buffer and the stack's top in locals, and few others: this is the
   * loop of every byte of a grammar text, and the 68000 has 15 registers. */
  const uint8_t* next = address_of(st->data, st->bit >> 3);
  const uint8_t* last = address_of(st->data, st->len - 1u);
  int16_t room = (int16_t)(24 + (int16_t)(st->bit & 7));
  uint32_t acc = 0;
  uint8_t* at = out;
  /* At the top element, stack[0] left unused: no read or write before a pointer, which a
   * 16-bit int build of GCC gets wrong (calc/README.md). */
  uint16_t* stack = st->work.stack;
  uint16_t* top = stack + st->sp;
  const uint16_t* shortest = st->code + st->min - 1;
  uint16_t left = (uint16_t)k; /* at most 65,535: the grammar methods are texts */
  if (!left) return 0;
  for (;;) {
    uint16_t x; /* 16 bits: the 68000 compares a word faster than a long */
    if (top != stack) {
      x = *top--;
    } else {
      const uint16_t* q = shortest; /* at length l for a code of length l */
      const uint16_t* p;            /* at length l - 1 */
      uint16_t w;
      unsigned l;
      unsigned d;
      /* A symbol a reference takes starts before the place reading goes on from after it. */
      if (st->ref_left && (offset_of(next, st->data) << 3) + (uint32_t)room - 24 >= st->ref_back) {
        st->err = QV_BAD_STREAM;
        break;
      }
      REFILL();
      w = (uint16_t)(acc >> 16);
      do p = q++; /* a compare with a post-increment each length */
      while (w > *q);
      l = (unsigned)(q - st->code);
      d = 16 - l;
      x = (uint16_t)(p[QV_END] + ((uint16_t)(w - *p - 1) >> d));
      x = (uint16_t)(x < p[QV_END + 1]
                         ? length_of(st->high, x) << 8 | (unsigned)st->list[x]
                         : GRAMMAR_BASE - 1u + p[QV_RULES + 1] - ((uint16_t)(p[1] - w) >> d));
      if (x >= GRAMMAR_BASE) {
        if (st->method & METHOD_BUILT_IN) { /* the escape: an index (R: a reference) */
          unsigned slots = st->rule_count + ((st->flags & REFERENCES) != 0);
          unsigned index_bits = 0;
          unsigned j;
          while ((1u << index_bits) < slots) ++index_bits;
          /* After the escape's 9 bits the buffer holds them, or the stream has no more bits. */
          j = (unsigned)((uint16_t)(acc << l >> 16) >> (16 - index_bits));
          l += index_bits;
          if (j >= slots) {
            st->err = QV_BAD_STREAM;
            break;
          }
          x = (uint16_t)(x + j);
        } else if (x >= st->ref_slot) { /* the reference's code, after the file rules */
          x = x == st->ref_slot ? (uint16_t)(GRAMMAR_BASE + st->rule_count) : (uint16_t)(x - 1);
        }
        if (x == GRAMMAR_BASE + st->rule_count) { /* a reference */
          uint32_t here = (offset_of(next, st->data) << 3) + (uint32_t)room - 24 - st->payload;
          qv_err err;
          st->bit = here + st->payload + l;
          err = st->ref_left ? QV_BAD_STREAM
                             : take_reference(st, here, st->stop - st->pos - (uint32_t)(at - out));
          if (err) {
            st->err = (uint8_t)err;
            goto stopped_at_bit;
          }
          next = address_of(st->data, st->bit >> 3);
          room = (int16_t)(24 + (int16_t)(st->bit & 7));
          acc = 0;
          continue;
        }
      }
      acc <<= l;
      room = (int16_t)(room + l);
      if (room > 24) {
        st->err = QV_TRUNCATED;
        break;
      }
      if (st->ref_left && !--st->ref_left) { /* the last symbol it takes: on after it */
        next = address_of(st->data, st->ref_back >> 3);
        room = (int16_t)(24 + (int16_t)(st->ref_back & 7));
        acc = 0;
      }
    }
    while (x >= 256) { /* a rule: its left symbol now, its right one later */
      WORK(1);
      if (top == stack + QV_STACK_DEPTH) { /* stack[1] to stack[QV_STACK_DEPTH] in use */
        st->err = QV_BAD_RULES;
        goto stopped;
      }
      if (x < GRAMMAR_BASE) { /* a built-in rule: from the constants */
        const uint16_t* rule = kRules[x - 256];
        *++top = rule[1];
        x = rule[0];
      } else { /* a file rule, read in place; a 16 x 16-bit multiply, which the 68000 has (width
                * << 1, not 2 * width, which a 16-bit int makes a signed product, and GCC a call
                * to a 32-bit multiply) */
        uint32_t sides;
        if (x >= GRAMMAR_BASE + st->rule_count) { /* a side that is no symbol: checked here */
          st->err = QV_BAD_RULES;
          goto stopped;
        }
        sides = window(
            st, st->rules + (uint32_t)(uint16_t)(st->width << 1) * (uint16_t)(x - GRAMMAR_BASE));
        unsigned right_at = 16 - st->width; /* in the top half: a swap, then short shifts */
        *++top = (uint16_t)((uint16_t)(sides << st->width >> 16) >> right_at);
        x = (uint16_t)((uint16_t)(sides >> 16) >> right_at);
      }
    }
    *at++ = (uint8_t)x;
    WORK(1);
    if (!--left) break;
    if (x == LINE_END && stop == LINE_END) break; /* most bytes: one compare with a constant */
  }
stopped:
  st->bit = (offset_of(next, st->data) << 3) + (uint32_t)room - 24;
stopped_at_bit:
  st->sp = (uint8_t)(top - stack);
  return (unsigned)(at - out);
}
#define expand expand_in_c
#endif
#endif

#ifndef QV_ORDER0_ONLY
/* The width-coded number whose width is the next `w_bits` bits. */
static uint32_t counted(qv_state* st, unsigned w_bits) { return number(st, bits(st, w_bits)); }

/* The symbol-code table of method 8, read once: the code length of each base symbol goes into
 * st->work.ranked at its position in the built-in order, and the counts of each length into the
 * code, which list_base then lists. Its gaps and deltas, two Exp-Golomb codes a symbol, go
 * through a bit buffer in locals as in decode (the bit-by-bit reading through `bits`, twice, was
 * most of a second of the opening of a large text at 10 MHz), and the built-in lengths are
 * walked along with them, the positions only going up. */
/* The next Exp-Golomb code of order k into v (a uint32_t): its zeros (17 at most, within the 25
 * bits that a refill leaves), then the k + 1 + zeros bits from its leading 1 on, taken through
 * the top half of the buffer when they fit (a shorter shift). */
#define EXP_GOLOMB(k, v)                                                              \
  do {                                                                                \
    unsigned n_ = (k) + 1u;                                                           \
    REFILL();                                                                         \
    while ((int32_t)acc >= 0) {                                                       \
      acc += acc;                                                                     \
      ++room;                                                                         \
      if (++n_ > (k) + 17u) goto refuse_code;                                         \
    }                                                                                 \
    REFILL();                                                                         \
    acc = acc << n_ | acc >> (32 - n_); /* the code's bits to the bottom: a rotate */ \
    v = acc & (((uint32_t)1 << n_) - 1);                                              \
    acc ^= v;                                                                         \
    room = (int16_t)(room + n_);                                                      \
    v -= (uint32_t)1 << (k);                                                          \
  } while (0)

static NOINLINE qv_err symbol_table(qv_state* st) {
  unsigned order = bits(st, 2);
  int shift = (int)bits(st, 4);
  unsigned present = (unsigned)counted(st, 4);
  unsigned present_count;
  const uint8_t* next = byte_at(st->data, st->bit >> 3);
  const uint8_t* last = byte_at(st->data, st->len - 1u);
  int16_t room = (int16_t)(24 + (int16_t)(st->bit & 7));
  uint32_t acc = 0;
  /* The built-in order walked along: rank, the next position in it, is in built-in length l
   * (the counts of the lengths below `counts`), of which `left` places are left from it on. */
  uint16_t rank = 0;
  uint16_t left = 0;
  int16_t l = 0;
  const uint16_t* counts = kGrammarCounts[1];
  unsigned rules = 0;
  if (present > GRAMMAR_BASE) goto refuse;
  if (shift > 7) shift -= 16;
  present_count = present;
  for (; present; --present) {
    uint32_t gap;
    uint32_t z;
    uint16_t skip;
    int16_t length;
    EXP_GOLOMB(order, gap);
    EXP_GOLOMB(0, z);
    WORK(1);
    if (z > 60) goto refuse_code; /* a z past 60 makes any length out of range */
    if (gap >= (uint16_t)(GRAMMAR_BASE - rank)) goto refuse_code; /* past the last base symbol */
    skip = (uint16_t)gap;
    rank = (uint16_t)(rank + skip);
    while (skip >= left) { /* within the lengths: rank is below GRAMMAR_BASE */
      skip = (uint16_t)(skip - left);
      left = (uint16_t)(counts[0] + counts[1]);
      counts += 2;
      ++l;
    }
    left = (uint16_t)(left - skip - 1);
    length = (int16_t)(l + shift +
                       ((int16_t)((uint16_t)z >> 1) ^ -(int16_t)(z & 1))); /* z odd: -(z + 1) / 2 */
    if ((uint16_t)(length - 1) > 14) goto refuse_code;
    st->work.ranked[rank >> 1] |= (uint8_t)(length << ((rank & 1) << 2)); /* set_half's */
    ++rank;
    st->code[QV_END + length]++;
  }
  st->bit = (offset_of(next, st->data) << 3) + (uint32_t)room - 24;
  for (l = 1; l < 16 && rules < st->rule_count; ++l) {
    unsigned c = (unsigned)counted(st, 4);
    if (c > st->rule_count - rules) goto refuse;
    st->code[QV_RULES + l] = (uint16_t)c;
    rules += c;
  }
  if (st->flags & REFERENCES) { /* its code after the file rules of its length */
    unsigned length = bits(st, 4);
    if (!length) goto refuse;
    st->ref_slot = GRAMMAR_BASE;
    for (l = 1; l <= (int16_t)length; ++l) {
      st->ref_slot = (uint16_t)(st->ref_slot + st->code[QV_RULES + l]);
    }
    st->code[QV_RULES + length]++;
    ++present_count;
  }
  if (past_end(st) || rules < st->rule_count || present_count + st->rule_count < 2 ||
      build(st, 0, 0) != 0x8000) {
    goto refuse;
  }
  return QV_OK;
refuse_code:
  st->bit = (offset_of(next, st->data) << 3) + (uint32_t)room - 24;
refuse:
  return refusal(st, QV_BAD_CODE_LENGTHS);
}
#undef EXP_GOLOMB

/* What follows a grammar text's check value, up to its payload: the file rules (read in place),
 * and the code. */
static qv_err open_grammar(qv_state* st) {
  uint32_t rule_bits;
  unsigned symbols;
  unsigned i;
  unsigned l;
  unsigned width = 0;
  st->rule_count = (uint16_t)counted(st, 4);
  if (st->rule_count > MAX_FILE_RULES) return refusal(st, QV_BAD_RULES);
  symbols = GRAMMAR_BASE + st->rule_count;
  while ((1u << width) < symbols) ++width;
  st->width = (uint8_t)width;
  st->rules = (uint16_t)st->bit; /* after the seek points, 18,000 bits at most */
  /* The rules are checked as they are expanded (expand), not here: the table, 2 x width bits a
   * rule, is only skipped, and must be in the stream. (Shifts and adds: GCC makes a product here
   * a call to a 32-bit multiply.) */
  for (i = width, rule_bits = (uint32_t)st->rule_count << 1; i; i >>= 1, rule_bits <<= 1) {
    if (i & 1) st->bit += rule_bits;
  }
  if (past_end(st)) return QV_TRUNCATED;
  st->ref_slot =
      0xFFFF; /* above every symbol: no reference's code, but with a table that has one */
  if (st->method & METHOD_BUILT_IN) {
    /* The built-in code: by length, its bytes, then its rules; the escape ends length 9. */
    for (l = 1; l < 16; ++l) st->code[QV_END + l] = kGrammarCounts[l][0] + kGrammarCounts[l][1];
    st->code[QV_RULES + QV_ESCAPE_LENGTH] = 1;
    build(st, 0, 0);
  } else {
    qv_err err = symbol_table(st);
    if (err) return err;
  }
  list_base(st);
  return QV_OK;
}
#endif

/* Adds n bytes (n > 0) to the check sums of Fletcher-16 over the decoded data (from its size
 * field on), st->s1 and st->s2. */
static void add_to_sums(qv_state* st, const uint8_t* b, unsigned n) {
  uint16_t s1 = st->s1;
  uint16_t s2 = st->s2;
  WORK(n);
  do {
    /* 21 bytes at most between two reductions modulo 255 keep both sums within 16 bits (from
     * sums below 255, s1 below 255 + 21 x 255, s2 below 255 + 21 x 255 + 231 x 255), and 256
     * is 1 modulo 255. */
    int16_t block = (int16_t)(n < 21 ? n : 21);
    n -= (unsigned)block;
    --block;
    do { /* counted down to -1: the 68000's DBF */
      s1 = (uint16_t)(s1 + *b);
      s2 = (uint16_t)(s2 + s1);
      ++b;
    } while (--block != -1);
    s1 = (uint16_t)((s1 & 0xFF) + (s1 >> 8));
    s2 = (uint16_t)((s2 & 0xFF) + (s2 >> 8));
    s2 = (uint16_t)((s2 & 0xFF) + (s2 >> 8));
    if (s1 >= 255) s1 -= 255;
    if (s2 >= 255) s2 -= 255;
  } while (n);
  st->s1 = (uint8_t)s1;
  st->s2 = (uint8_t)s2;
}

/* Sums from the start of the decoded data: a text's size field and cursor, which no code gives;
 * reading adds the rest. */
static void start_sums(qv_state* st) {
  uint8_t first[4];
  first[0] = (uint8_t)(st->size_field >> 8);
  first[1] = (uint8_t)st->size_field;
  first[2] = (uint8_t)(st->cursor >> 8);
  first[3] = (uint8_t)st->cursor;
  st->s1 = st->s2 = 0;
  st->summed = st->pos;
  if (st->flags & QV_TEXT) add_to_sums(st, first, 4);
}

/* The end of the decoded data, its last byte read: the end of the stream (nothing but zero bits
 * after the last code, and for a grammar its last expansion done), and the check value of a
 * stream that carries one. */
static qv_err data_end(qv_state* st) {
  static const uint8_t kAfter[2] = {0, END_TAG}; /* what follows a text */
  uint8_t s1 = st->s1;
  uint8_t s2 = st->s2;
  qv_err err = QV_OK;
#ifndef QV_ORDER0_ONLY
  if (st->sp || st->ref_left) return QV_LENGTH_MISMATCH;
#endif
  if (st->method != METHOD_STORED) err = check_end(st);
  if (err || !(st->flags & CHECKED) || st->summed != st->stop) return err; /* a mark jumped ahead */
  if (st->flags & QV_TEXT) add_to_sums(st, kAfter, 2);
  err = ((unsigned)st->s2 << 8 | st->s1) == st->check ? QV_OK : QV_BAD_CHECK;
  st->s1 = s1; /* so that reading to the end again checks the same */
  st->s2 = s2;
  return err;
}

/* The prior code length of a rank (0..255). */
static unsigned prior(unsigned rank) {
  unsigned l = 0;
  while (rank >= kPriorCounts[l]) rank -= kPriorCounts[l++];
  return l;
}

/* The context of a rank in a table for a code of 2^lg.. bytes. */
static unsigned context(unsigned lg, unsigned rank) {
  int k;
  if (rank >= QV_SEEN_RANKS) return UNSEEN_CONTEXT;
  k = (int)lg - (int)prior(rank);
  if (k > 5) k = 5;
  if (k < -6) k = -6;
  return (unsigned)(k + (k >= -2 ? 2 : 14));
}

/* The code-length table of a code for 2^lg.. bytes, into the lengths. Returns how many values
 * have a code, or 0 with the reason in st->err. */
static unsigned read_table(qv_state* st, unsigned lg) {
  unsigned present = (uint16_t)(bits(st, 8) + 1);
  unsigned found = 0; /* of the present values */
  unsigned rank = 0;
  unsigned built = UNSEEN_CONTEXT + 1; /* no token code built yet */
  while (found != present) {
    unsigned ctx;
    uint8_t token;
    unsigned length;
    if (past_end(st)) goto refuse;
    /* The contexts of the ranks go the one way: from the first sparse one on, all are (and
     * the ranks before it are seen ones, below 256). */
    ctx = context(lg, rank);
    if (ctx >= FIRST_SPARSE) {
      unsigned zeros = 0;
      while (bits(st, 1) == 0) {
        if (++zeros > 8) goto refuse;
      }
      rank += (1u << (zeros + 2)) + bits(st, zeros + 2) - 4;
      if (rank >= 256) goto refuse;
      ctx = context(lg, rank);
    }
    if (ctx != built) {
      build(st, kTokenLengths[ctx], QV_TOKENS);
      built = ctx;
    }
    if (!decode(st, &token, 1, NO_STOP)) goto refuse; /* a token past the end */
    if (token == TOKEN_ABSENT) {
      ++rank;
      continue;
    }
    length = token == TOKEN_ESCAPE ? bits(st, 4) : prior(rank) + token - DELTA_BIAS;
    if (length < 1 || length > 15) goto refuse;
    set_half(LENGTHS(st), kOrder[rank], length);
    ++found;
    ++rank;
  }
  if (!past_end(st)) return present;
refuse:
  st->err = (uint8_t)refusal(st, QV_BAD_CODE_LENGTHS);
  return 0;
}

#ifndef QV_ORDER0_ONLY
#define IS_GRAMMAR(st) ((st)->method >= METHOD_GRAMMAR)
#else
#define IS_GRAMMAR(st) 0
#define expand(st, buf, max, stop) 0u
#endif

/* Seek points. The table's fields are read in place, as the file rules are: point i's place
 * (its body offset), bit offset from the first code, line, whether a line starts there (1 bit)
 * and check value, one after the other. */
#ifndef QV_ORDER0_ONLY
#define STACK_HEIGHT(st) ((st)->sp | (st)->ref_left)
#else
#define STACK_HEIGHT(st) 0
#endif

/* Field f of seek point i: 0 its place, 1 its bit offset, 2 its line, 3 a line starts there, 4
 * its check value. A point's bits are fewer than 70, so that the table's bits before point i (at
 * most 256) fit a 16 x 16-bit product, which the 68000 has. */
static NOINLINE uint32_t seek_field(qv_state* st, unsigned i, unsigned f) {
  const uint8_t* w = st->seek_width;
  uint16_t entry = (uint16_t)(w[0] + w[1] + w[2] + 17);
  uint32_t keep = st->bit;
  uint32_t v = 0;
  unsigned width;
  unsigned k;
  st->bit = st->seek_table + (uint16_t)((uint16_t)i * entry);
  for (k = 0; k < f; ++k) st->bit += k < 3 ? w[k] : 1;
  width = f < 3 ? w[f] : f == 3 ? 1 : 16;
  if (width > 16) { /* a bit offset of 17 to 20 bits */
    v = (uint32_t)bits(st, width - 16) << 16;
    width = 16;
  }
  v |= bits(st, width);
  st->bit = keep;
  return v;
}

/* The table of seek points, after a text's size field and cursor: within the stream, each point
 * after the one before in its place and bit offset, in its line or a later one, and within the
 * body. */
static qv_err open_seek(qv_state* st) {
  unsigned count = bits(st, 8) + 1;
  uint32_t body = st->size_field - 4u;
  uint8_t* w = st->seek_width;
  uint32_t last[3] = {0, 0, 0};
  unsigned i;
  w[1] = (uint8_t)bits(st, 5);
  w[2] = (uint8_t)bits(st, 5);
  if (past_end(st)) return QV_TRUNCATED;
  if (body < 2 || !w[1] || w[1] > 20 || w[2] > 16) return QV_BAD_HEADER;
  while (((uint32_t)1 << w[0]) < body) ++w[0];
  st->seek_table = (uint8_t)st->bit; /* the header before is 68 bits at most */
  st->bit += (uint16_t)((uint16_t)count * (uint16_t)(w[0] + w[1] + w[2] + 17));
  if (past_end(st)) return QV_TRUNCATED;
  st->seek_count = (uint16_t)count;
  for (i = 0; i < count; ++i) {
    unsigned f;
    for (f = 0; f < 3; ++f) {
      uint32_t v = seek_field(st, i, f);
      if (v < last[f] + (f < 2) || (!f && v >= body)) return QV_BAD_HEADER;
      last[f] = v;
    }
  }
  return QV_OK;
}

/* Seek point i next: reading stops at its place. */
static void seek_next(qv_state* st, unsigned i) {
  st->seek_next = (uint16_t)i;
  st->seek_pos = i < st->seek_count ? 4 + seek_field(st, i, 0) : st->stop;
  st->seek_back = i ? 4 + seek_field(st, i - 1, 0) : 0;
}

/* The first seek point at or after the place of reading next, found by halves. */
static void seek_from(qv_state* st) {
  unsigned low = 0;
  unsigned high = st->seek_count;
  while (low < high) {
    unsigned mid = (low + high) >> 1;
    if (4 + seek_field(st, mid, 0) < st->pos) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  seek_next(st, low);
}

/* Reading has reached the next seek point's place: the stream must be where the point says,
 * between two symbols, at a line start if it says so, and the check sums what it says when they
 * run from the start or from the point before. From there the sums run from the point's. */
static qv_err cross(qv_state* st) {
  unsigned sums = (unsigned)seek_field(st, st->seek_next, 4);
  if ((st->flags & SEEK_BAD) || st->bit != st->payload + seek_field(st, st->seek_next, 1) ||
      !(st->flags & QV_AT_LINE_START) != !seek_field(st, st->seek_next, 3) || STACK_HEIGHT(st) ||
      ((st->flags & CHECKED) && st->summed == st->pos &&
       sums != ((unsigned)st->s2 << 8 | st->s1))) {
    /* Said again until qv_resume, which a look ahead put back does not call; and again when
     * reading comes back here from a mark before it, as the sums stay those of the stretch
     * read up to here (only a seek point's own mark starts a new stretch at its place). */
    st->flags |= SEEK_BAD;
    return QV_BAD_CHECK;
  }
  st->s1 = (uint8_t)sums;
  st->s2 = (uint8_t)(sums >> 8);
  st->summed = st->pos;
  seek_next(st, st->seek_next + 1u);
  return QV_OK;
}

#ifndef SUMS_IN_LOOP
#define LOOK_AHEAD 0 /* qv_read_line looks at the byte after a full piece itself */
#define LOOKED_AHEAD 0
#endif

/* Reads up to max bytes, stopping after a byte equal to `stop`. */
static NO_IVOPTS unsigned fill(qv_state* st, uint8_t* buf, unsigned max, unsigned stop) {
  unsigned n = 0;
  uint32_t left;
#ifdef SUMS_IN_LOOP
  unsigned ahead = stop & LOOK_AHEAD;
  stop &= ~LOOK_AHEAD;
#endif
  if (st->err) return 0;
  if (st->pos == st->seek_pos && st->seek_next < st->seek_count) {
    st->err = (uint8_t)cross(st); /* kept until it passes: a look ahead that is put back */
    if (st->err) return 0;
  }
  left = st->seek_pos - st->pos; /* to the next seek point, or the end */
  if (left < max) max = (unsigned)left;
  if (st->method == METHOD_STORED || (st->flags & QV_SINGLE)) {
    while (n < max) {
      unsigned b = st->method == METHOD_STORED ? *byte_at(st->data, 1 + st->pos + n) : st->list[0];
      buf[n++] = (uint8_t)b;
      WORK(1);
      if (b == stop) break;
    }
#ifdef SUMS_IN_LOOP
  } else if (IS_GRAMMAR(st)) {
    uint32_t how = stop;
    unsigned fresh = (st->flags & CHECKED) && st->summed == st->pos;
    if (fresh) how |= SUMS_IN_LOOP; /* bytes not yet summed: the loop sums them */
    if (ahead && max < left) {      /* the byte after is before the next seek point or the end */
      how |= LINE_END_AFTER;
      st->flags |= LOOKED_AHEAD;
    }
    n = expand(st, buf, max, how);
    if (fresh) st->summed += n;
#endif
  } else {
    n = IS_GRAMMAR(st) ? expand(st, buf, max, stop) : decode(st, buf, max, stop);
  }
  /* The bytes past the ones summed so far go into the check sums: read again after going back to
   * a mark, a byte is not summed twice. */
  if ((st->flags & CHECKED) && st->summed >= st->pos && st->summed - st->pos < n) {
    unsigned done = (unsigned)(st->summed - st->pos);
    add_to_sums(st, buf + done, n - done);
    st->summed = st->pos + n;
  }
  if (n && !st->err && st->pos + n == st->stop) st->err = (uint8_t)data_end(st);
  st->pos += n;
  if (n) {
    st->flags = (uint8_t)(st->flags & ~QV_AT_LINE_START);
    if (buf[n - 1] == LINE_END) st->flags |= QV_AT_LINE_START;
  }
  return n;
}

/* A 16-bit field of variable data: high byte first. */
static unsigned be16(const uint8_t* p) { return (unsigned)p[0] << 8 | p[1]; }

/* The size field of variable data laid out as quorvel writes it (the size field, as many bytes
 * as it counts, of which the last two are 00 E0), `avail` bytes of which are there; else 0. */
static unsigned laid_out(const uint8_t* var, uint32_t avail) {
  unsigned size;
  if (avail < 6) return 0;
  size = be16(var);
  if (size < 4 || (uint32_t)size + 2 > avail) return 0;
  var = byte_at(var, size);
  return var[0] || var[1] != END_TAG ? 0 : size;
}

/* The decoded data starts with the original's size field; stored, it is a text when that size
 * field counts the data and its 00 E0. */
static qv_err check_original(qv_state* st, unsigned original) {
  const uint8_t* data = st->data + 1;
  if (!(st->flags & QV_TEXT)) {
    const uint8_t* first = data;
    unsigned size;
    if (st->stop < 2) return QV_NOT_ORIGINAL;
    if (st->method != METHOD_STORED) {
      uint8_t* decoded = (uint8_t*)&st->size_field; /* its own place, as bytes */
      decoded[0] = decoded[1] = st->list[0];
      if (!(st->flags & QV_SINGLE)) decode(st, decoded, 2, NO_STOP);
      if (st->err) return QV_TRUNCATED;
      st->bit = st->payload; /* back to the start */
      first = decoded;
    }
    st->size_field = (uint16_t)be16(first);
    if (st->method == METHOD_STORED && (size = laid_out(data, st->stop)) != 0 &&
        (uint32_t)size + 2 == st->stop) {
      st->cursor = (uint16_t)be16(data + 2);
      st->flags |= QV_TEXT;
      st->pos = 4;
      st->stop = size;
    }
  }
  return st->size_field == original ? QV_OK : QV_NOT_ORIGINAL;
}

/* Reads the stream's header, up to its first code: of the `len` bytes at `data`, or, when
 * st->flags is OPEN_VARIABLE, of the variable data there (which qv_open describes), and then
 * checks that the decoded data starts with the size field of the original text. */
static qv_err open_data(qv_state* st, const uint8_t* data, uint32_t len) {
  unsigned present = 256;
  unsigned v;
  uint32_t n = 0;
  unsigned w;
  unsigned lg = 0;
  unsigned text;
  uint32_t kraft;
  uint32_t original = ANY_ORIGINAL;
  const uint8_t* stream = data;
  if (st->flags == OPEN_VARIABLE) {
    unsigned size = laid_out(data, len);
    if (!size) return QV_BAD_LAYOUT;
    original = be16(data + 2);
    stream = data + 4;
    len = size - 4;
  }
#ifdef QV_ORDER0_ONLY
  clear(st, 0, sizeof *st);
#else
  /* All but the grammar's list, which is written before it is read: 1,856 bytes less to clear,
   * 4 ms at 10 MHz (the list's first and last bytes may go with the words around them). */
  clear(st, 0, (offsetof(qv_state, list) + 1) & ~1u);
  clear(st, (offsetof(qv_state, list) + QV_LISTED) & ~1u, sizeof *st);
#endif
  st->data = stream;
  st->len = (uint16_t)len;
  st->bit = 8;
  st->flags = QV_AT_LINE_START;
  st->stop = len - 1;
  if (len > 0xFFFF) return QV_TOO_LARGE;
  if (!len) return QV_TRUNCATED;
  w = stream[0];
  if ((w & ~SEEK_FLAG) >> 4 != FORMAT_VERSION) return QV_BAD_VERSION;
  st->method = (uint8_t)(w & 15);
#ifndef QV_ORDER0_ONLY
  if (st->method == QV_METHOD_GRAMMAR_TABLE_REFERENCES ||
      st->method == QV_METHOD_GRAMMAR_BUILT_IN_REFERENCES) {
    st->method = (uint8_t)(st->method - QV_METHOD_GRAMMAR_TABLE_REFERENCES + METHOD_GRAMMAR);
    st->flags |= REFERENCES;
  }
#endif
  /* The methods with a check value: the stored bytes, the grammars, and the order-0 methods
   * again from 12 on, which the rest of the kit knows by their numbers without it. */
  if (st->method == METHOD_STORED_CHECKED || st->method >= METHOD_GRAMMAR) st->flags |= CHECKED;
  if (st->method >= METHOD_CHECKED) st->method -= METHOD_CHECKED - METHOD_HUFFMAN;
  if ((w & SEEK_FLAG) && st->method < METHOD_FIRST_TEXT) return QV_BAD_HEADER;
  if (st->method == METHOD_STORED_CHECKED) {
    if (len < 3) return QV_TRUNCATED;
    st->check = (uint16_t)(stream[1] << 8 | stream[2]);
    st->method = METHOD_STORED;
    st->data = address_of(st->data, 2); /* the stored bytes after it, as without one */
    st->len = (uint16_t)(len - 2);
    st->stop -= 2;
  }
  if (st->method == METHOD_STORED) goto opened;
  if (st->method < METHOD_HUFFMAN || st->method > METHOD_LAST) return QV_BAD_HEADER;
  /* A text's size field and cursor, widths of at most 16 bits; else the length of the data. */
  text = st->method >= METHOD_FIRST_TEXT;
  for (v = 0; v <= text; ++v) {
    w = bits(st, 6 - text);
    if (text && w > 16) break;
    n = number(st, w);
    if (text) *(v ? &st->cursor : &st->size_field) = (uint16_t)n;
  }
  if (past_end(st) || (text && (w > 16 || st->size_field < 4))) return refusal(st, QV_BAD_HEADER);
  if (stream[0] & SEEK_FLAG) {
    qv_err err = open_seek(st);
    if (err) return err;
  }
  if (st->flags & CHECKED) {
    st->check = (uint16_t)bits(st, 16);
    if (past_end(st)) return QV_TRUNCATED;
  }
  if (!text) {
    if (w) lg = w - 1;
    st->stop = n;
  } else {
    st->flags |= QV_TEXT;
    st->pos = 4;
    st->stop = st->size_field;
    n = st->stop - 4;
    for (v = (uint16_t)n; v >>= 1;) ++lg;
#ifndef QV_ORDER0_ONLY
    if (st->method >= METHOD_GRAMMAR) {
      qv_err err = open_grammar(st);
      if (err) return err;
      goto opened;
    }
#endif
  }
  if (st->method & METHOD_BUILT_IN) {
    for (v = 0; v < 256; ++v) set_half(LENGTHS(st), kOrder[v], prior(v));
  } else if (!(present = read_table(st, lg))) {
    return (qv_err)st->err;
  }
  kraft = build(st, LENGTHS(st), 256);
  if (present == 1) { /* a run of one value: a length of more than 32 bits is too large */
    if (lg >= 32) return QV_TOO_LARGE;
    st->flags |= QV_SINGLE;
    n = 0; /* no code follows */
  } else if (kraft != 0x8000) {
    return QV_BAD_CODE_LENGTHS;
  } else if (lg >= 32 || n > ((uint32_t)st->len << 3) - st->bit) {
    return QV_TRUNCATED; /* every code takes a bit at least */
  }
  if (!n) {
    qv_err err = check_end(st);
    if (err) return err;
  }
opened:
  st->payload = st->bit;
  if (original != ANY_ORIGINAL) {
    qv_err err = check_original(st, (unsigned)original);
    if (err) return err;
  }
  start_sums(st);
  seek_from(st);
  return st->pos == st->stop ? data_end(st) : QV_OK;
}

qv_err qv_read(qv_state* st, uint8_t* buf, unsigned max, unsigned* got) {
  unsigned n = 0;
  unsigned part;
  do { /* on past a seek point */
    part = fill(st, buf + n, max - n, NO_STOP);
    n += part;
  } while (part && n < max && st->pos == st->seek_pos && st->pos != st->stop);
  *got = n;
  return (qv_err)st->err;
}

qv_err qv_read_line(qv_state* st, uint8_t* buf, unsigned max, qv_line* line) {
  unsigned start = st->flags & QV_AT_LINE_START;
  /* The command character and the line end aside, max - 2 characters a piece, every piece: a
   * line that fills one ends in it, as the byte after it is read too when it is the line end. */
  unsigned want = max < 3 ? max : max - 2 + (start != 0);
  unsigned n = 0;
  int ahead = 0;
  uint32_t bit = 0;
#ifndef QV_ORDER0_ONLY
  uint8_t sp = 0;
  uint16_t top = 0;
  uint16_t ref_left = 0;
  uint32_t ref_back = 0;
#endif
  for (;;) {
    unsigned got = fill(st, buf + n, want, ahead || max < 3 ? LINE_END : LINE_END | LOOK_AHEAD);
    n += got;
    if (ahead) {
      if (got && buf[n - 1] == LINE_END) break;
      /* Not a line end: back before it (the flags are as they were, after a byte that is not a
       * line end; of the stack only its top can have changed; the check sums keep the byte
       * summed, and sum it once). */
      n -= got;
      st->pos -= got;
      st->bit = bit;
      st->err = QV_OK;
#ifndef QV_ORDER0_ONLY
      st->sp = sp;
      st->work.stack[sp] = top;
      st->ref_left = ref_left;
      st->ref_back = ref_back;
#endif
      break;
    }
    if (n != want || max < 3 || buf[n - 1] == LINE_END || st->err || (st->flags & LOOKED_AHEAD)) {
      break; /* (the loop looked at the byte after: not a line end) */
    }
    ahead = 1;
    want = 1;
    bit = st->bit;
#ifndef QV_ORDER0_ONLY
    sp = st->sp;
    top = st->work.stack[sp];
    ref_left = st->ref_left;
    ref_back = st->ref_back;
#endif
  }
  st->flags = (uint8_t)(st->flags & ~LOOKED_AHEAD);
  line->text = buf;
  line->length = (uint16_t)n;
  line->command = 0;
  line->flags = 0;
  if (n && start) {
    line->flags = QV_LINE_START;
    if (buf[0] != LINE_END) { /* an empty line has no command character */
      line->command = buf[0];
      line->text++;
      line->length--;
    }
  }
  if (n && (buf[n - 1] == LINE_END || st->pos == st->stop)) {
    line->flags |= QV_LINE_END;
    if (buf[n - 1] == LINE_END && line->length) line->length--;
  }
  return (qv_err)st->err;
}

void qv_take_mark(const qv_state* st, qv_mark* mark) {
  mark->pos = st->pos;
  mark->bit = st->bit;
  mark->flags = st->flags & QV_AT_LINE_START;
  mark->height = 0;
#ifndef QV_ORDER0_ONLY
  {
    unsigned i;
    mark->height = st->sp;
    for (i = 0; i < st->sp; ++i) mark->stack[i] = st->work.stack[i + 1];
    mark->back = st->ref_back;
    mark->left = st->ref_left;
  }
#endif
}

qv_err qv_resume(qv_state* st, const qv_mark* mark) {
  if (mark->pos < (st->flags & QV_TEXT) * 4u || mark->pos > st->stop ||
      mark->bit > (uint32_t)st->len << 3 || mark->bit < st->payload) {
    return QV_BAD_MARK;
  }
#ifdef QV_ORDER0_ONLY
  if (mark->height) return QV_BAD_MARK;
#else
  {
    /* The symbols to expand: at most a full stack of them, each one the stream has. */
    unsigned i;
    if (mark->height > QV_STACK_DEPTH || (mark->height && st->method < METHOD_GRAMMAR)) {
      return QV_BAD_MARK;
    }
    for (i = 0; i < mark->height; ++i) {
      /* a number of W bits, as the stream's rules hold: expand checks it names a rule */
      if (mark->stack[i] >> st->width) return QV_BAD_MARK;
    }
    /* inside a reference: of a stream that has them, coming back within it */
    if (mark->left && (!(st->flags & REFERENCES) || mark->back > (uint32_t)st->len << 3 ||
                       mark->back < st->payload)) {
      return QV_BAD_MARK;
    }
    WORK(i);
    for (i = 0; i < mark->height; ++i) st->work.stack[i + 1] = mark->stack[i];
    st->sp = mark->height;
    st->ref_back = mark->back;
    st->ref_left = mark->left;
  }
#endif
  st->pos = mark->pos;
  st->err = QV_OK;
  st->flags =
      (uint8_t)((st->flags & ~(QV_AT_LINE_START | SEEK_BAD)) | (mark->flags & QV_AT_LINE_START));
  st->bit = mark->bit;
  if (st->pos <= st->seek_back || st->pos > st->seek_pos) seek_from(st); /* another stretch */
  /* From a seek point's mark the sums start afresh from the point's, whatever the stretch
   * before it held. */
  if (mark->flags & MARK_AT_SEEK_POINT) st->summed = NO_SUMS;
  return QV_OK;
}

unsigned qv_seek_count(const qv_state* st) { return st->seek_count + 1u; }

qv_err qv_seek_mark(qv_state* st, unsigned i, qv_mark* mark, uint16_t* line) {
  if (i > st->seek_count) return QV_BAD_MARK;
  mark->pos = st->flags & QV_TEXT ? 4 : 0;
  mark->bit = st->payload;
  mark->flags = QV_AT_LINE_START;
  mark->height = 0;
#ifndef QV_ORDER0_ONLY
  mark->back = 0;
  mark->left = 0;
#endif
  *line = 0;
  if (i--) {
    mark->pos += seek_field(st, i, 0);
    mark->bit += seek_field(st, i, 1);
    *line = (uint16_t)seek_field(st, i, 2);
    mark->flags = seek_field(st, i, 3) ? QV_AT_LINE_START | MARK_AT_SEEK_POINT : MARK_AT_SEEK_POINT;
  }
  return QV_OK;
}

/* Both open through open_data, the place of the deepest stack, which they jump to with their
 * own arguments. */
qv_err qv_open_stream(qv_state* st, const uint8_t* stream, uint32_t len) {
  st->flags = 0;
  return open_data(st, stream, len);
}

qv_err qv_open(qv_state* st, const uint8_t* var, uint32_t avail) {
  st->flags = OPEN_VARIABLE;
  return open_data(st, var, avail);
}
