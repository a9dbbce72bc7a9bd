/* The decoder kit (qv.h). The stream format is docs/format.md's; this is its decoding
 * algorithm, with the canonical search done on a 16-bit window against left-justified limits
 * instead of bit by bit: one comparison per code length, from the shortest one used. */
#include "qv.h"

#include "qv_model.inc"

#define NO_STOP 0x100   /* a stop byte that never matches */
#define NO_CONTEXT 0xFF /* no token code built yet */
#define FORMAT_VERSION 1
#define METHOD_STORED 0
#define METHOD_HUFFMAN 4    /* bit 2: Huffman coded */
#define METHOD_TEXT 2       /* bit 1: the bytes are a calculator text, framed */
#define METHOD_BUILT_IN 1   /* bit 0: the built-in code, no table */
#define METHOD_FIRST_TEXT 6 /* 6 and 7, and the grammar methods: a calculator text, framed */
#define METHOD_GRAMMAR 8    /* 8 with a symbol-code table, 9 with the built-in code */
#define METHOD_LAST 9
#define TOKEN_ESCAPE 0
#define TOKEN_ABSENT 12
#define DELTA_BIAS 6   /* token t gives the prior length + t - 6 */
#define FIRST_SPARSE 8 /* contexts from 8 on list present values only */
#define UNSEEN_CONTEXT 12
#define LINE_END 0x0D
#define ANY_ORIGINAL 0x10000 /* a bare stream: no original-size field to match */
#define END_TAG 0xE0

/* Loads whole bytes into acc while it has room for one, and gives its first 16 bits. Past the
 * end of the stream the bits read as zeros. */
static inline unsigned peek(qv_state* st) {
  while (st->have <= 24 && st->next < st->len) {
    st->acc |= (uint32_t)st->data[st->next++] << (24 - st->have);
    st->have += 8;
  }
  return (uint16_t)(st->acc >> 16);
}

/* Takes k bits off; `have` below 0 says that the stream ran out. */
static void consume(qv_state* st, unsigned k) {
  st->acc <<= k;
  st->have = (int16_t)(st->have - k);
}

/* The next k bits (1..16). */
static unsigned bits(qv_state* st, unsigned k) {
  unsigned v = (uint16_t)(peek(st) >> (16 - k));
  consume(st, k);
  return v;
}

/* Bits of the stream read so far. */
static uint32_t bit_offset(const qv_state* st) {
  return ((uint32_t)st->next << 3) - (uint32_t)st->have;
}

/* The value of a width-coded number of width w: a leading one and the w - 1 bits below it.
 * Only the low 32 bits are kept. */
static uint32_t number(qv_state* st, unsigned w) {
  uint32_t v = 0;
  if (w) {
    v = 1;
    while (--w) v = v << 1 | bits(st, 1);
  }
  return v;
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
  return (unsigned)(k >= -2 ? k + 2 : k + 14);
}

/* Code lengths are kept two a byte: value 2i in the low four bits of byte i. */
static unsigned length_of(const uint8_t* lengths, unsigned v) {
  unsigned pair = lengths[v >> 1];
  return v & 1 ? pair >> 4 : pair & 15;
}

static void set_length(qv_state* st, unsigned v, unsigned length) {
  uint8_t* pair = &st->u.order0.lengths[v >> 1];
  *pair = (uint8_t)(v & 1 ? (*pair & 15) | length << 4 : (*pair & 0xF0) | length);
}

/* Closes length l of a canonical code: `count` codes from `first` on, whose values are at
 * index `start` on. Gives the first code of the next length. */
static unsigned close_length(qv_state* st, unsigned l, unsigned start, unsigned count,
                             unsigned first) {
  if (count && !st->min) st->min = (uint8_t)l;
  st->code[l].off = (uint16_t)(start - first);
  first += count;
  st->code[l].limit = (uint16_t)((uint16_t)(first << (16 - l)) - 1);
  return first << 1;
}

/* The canonical code of `alphabet` values of the given lengths (the 13 tokens of a context, or
 * the 256 bytes) into code[], symbol[] and min. The code must be complete or have one
 * value. */
static void build(qv_state* st, const uint8_t* lengths, unsigned alphabet) {
  unsigned index = 0;
  unsigned code = 0;
  unsigned l;
  st->min = 0;
  /* One pass over the values for each length: slower than counting first, but short, and
   * done once a text (and once a context of the table). */
  for (l = 1; l < 16; ++l) {
    unsigned start = index;
    unsigned v;
    for (v = 0; v < alphabet; ++v) {
      if (length_of(lengths, v) == l) st->u.order0.symbol[index++] = (uint8_t)v;
    }
    code = close_length(st, l, start, index - start, code);
  }
}

/* The length of the code that starts the 16-bit window w. */
static inline unsigned code_length(const qv_state* st, unsigned w) {
  const struct qv_length* p = st->code + st->min;
  while (w > p->limit) ++p;
  return (unsigned)(p - st->code);
}

/* The value of the code of length l that starts the window w. */
static inline unsigned value_of(const qv_state* st, unsigned w, unsigned l) {
  return st->u.order0.symbol[(uint8_t)((w >> (16 - l)) + st->code[l].off)];
}

/* Goes to bit `bit` of the stream. */
static void seek(qv_state* st, uint32_t bit) {
  st->next = (uint16_t)(bit >> 3);
  st->acc = 0;
  st->have = 0;
  peek(st);
  consume(st, (unsigned)(bit & 7));
}

/* Decodes one code: the table's tokens, and the first bytes that qv_open checks. */
static unsigned next_symbol(qv_state* st) {
  unsigned w = peek(st);
  unsigned l = code_length(st, w);
  unsigned v = value_of(st, w, l);
  consume(st, l);
  return v;
}

/* Decodes up to k codes into out, stopping after a byte equal to `stop`. A code that runs past
 * the end of the stream is not delivered and sets QV_TRUNCATED. */
static unsigned decode(qv_state* st, uint8_t* out, unsigned k, unsigned stop) {
  /* The bit buffer in locals: the stores through out could otherwise alias it. */
  uint32_t acc = st->acc;
  int16_t have = st->have;
  uint16_t next = st->next;
  const uint8_t* data = st->data;
  const struct qv_length* shortest = st->code + st->min - 1; /* a code has a bit at least */
  uint8_t* at = out;
  uint8_t* end = out + k;
  while (at < end) {
    /* code_length and value_of, by hand: this is the loop of every byte. */
    const struct qv_length* p = shortest;
    uint16_t w;
    unsigned l;
    unsigned s;
    while (have <= 24 && next < st->len) {
      acc |= (uint32_t)data[next++] << (24 - have);
      have += 8;
    }
    w = (uint16_t)(acc >> 16);
    do ++p;
    while (w > p->limit);
    l = (unsigned)(p - st->code);
    s = st->u.order0.symbol[(uint8_t)((w >> (16 - l)) + p->off)];
    acc <<= l;
    have = (int16_t)(have - l);
    if (have < 0) {
      st->err = QV_TRUNCATED;
      break;
    }
    *at++ = (uint8_t)s;
    if (s == stop) break;
  }
  st->acc = acc;
  st->have = have;
  st->next = next;
  return (unsigned)(at - out);
}

/* What follows the last code: nothing but zero bits to the end of its byte. */
static qv_err check_end(const qv_state* st) {
  if (st->have < 0) return QV_TRUNCATED;
  if (st->next < st->len || st->have >= 8) return QV_LENGTH_MISMATCH;
  return st->acc ? QV_BAD_STREAM : QV_OK;
}

#ifndef QV_ORDER0_ONLY
/* The grammar methods. Symbols: the bytes, the built-in rules from 256 on, then the stream's
 * own rules (file rules) from GRAMMAR_BASE on; in the built-in code GRAMMAR_BASE is the escape,
 * which a file rule's index follows. */
#define GRAMMAR_BASE (256 + QV_BUILT_IN_RULES)
#define MAX_FILE_RULES 4096
#define NO_CODE 0xFFFFFFFFu

/* An Exp-Golomb code of order k, NO_CODE past `max_zeros` leading zeros. */
static uint32_t exp_golomb(qv_state* st, unsigned k, unsigned max_zeros) {
  unsigned zeros = 0;
  uint32_t v;
  while (bits(st, 1) == 0) {
    if (++zeros > max_zeros) return NO_CODE;
  }
  k += zeros;
  v = 0;
  if (k > 16) v = (uint32_t)bits(st, k - 16) << 16; /* then the low 16 bits */
  if (k) v |= bits(st, k > 16 ? 16 : k);
  return ((uint32_t)1 << k) + v - ((uint32_t)1 << (k - zeros));
}

/* Adds n bytes (n > 0) to the check sums of Fletcher-16 over the decoded data (from its size
 * field on), st->s1 and st->s2. */
static void add_to_sums(qv_state* st, const uint8_t* b, unsigned n) {
  uint16_t s1 = st->s1;
  uint16_t s2 = st->s2;
  do {
    /* 14 bytes at most between two reductions modulo 255 keep both sums within 16 bits (s1
     * below 15 x 255, s2 below 255 + 14 x 15 x 255), and 256 is 1 modulo 255. */
    unsigned block = n < 14 ? n : 14;
    n -= block;
    do {
      s1 = (uint16_t)(s1 + *b++);
      s2 = (uint16_t)(s2 + s1);
    } while (--block);
    s1 = (uint16_t)((s1 & 0xFF) + (s1 >> 8));
    s2 = (uint16_t)((s2 & 0xFF) + (s2 >> 8));
    s2 = (uint16_t)((s2 & 0xFF) + (s2 >> 8));
    if (s1 >= 255) s1 -= 255;
    if (s2 >= 255) s2 -= 255;
  } while (n);
  st->s1 = (uint8_t)s1;
  st->s2 = (uint8_t)s2;
}

/* Sums from the start of the text: its size field and cursor. */
static void start_sums(qv_state* st) {
  uint8_t first[4];
  first[0] = (uint8_t)(st->size_field >> 8);
  first[1] = (uint8_t)st->size_field;
  first[2] = (uint8_t)(st->cursor >> 8);
  first[3] = (uint8_t)st->cursor;
  st->s1 = st->s2 = 0;
  st->summed = st->begin;
  add_to_sums(st, first, 4);
}

/* The end of a grammar text: its last expansion done, the end of the stream, the check. */
static qv_err grammar_end(qv_state* st) {
  static const uint8_t kAfter[2] = {0, END_TAG}; /* what follows the text */
  uint8_t s1 = st->s1;
  uint8_t s2 = st->s2;
  qv_err err = st->sp ? QV_LENGTH_MISMATCH : check_end(st);
  if (err || st->summed != st->stop) return err; /* a mark jumped ahead of the sums */
  add_to_sums(st, kAfter, 2);
  err = ((unsigned)st->s2 << 8 | st->s1) == st->check ? QV_OK : QV_BAD_CHECK;
  st->s1 = s1; /* so that reading to the end again checks the same */
  st->s2 = s2;
  return err;
}

/* The field of `width` bits at bit `at` of the rule table, that open_grammar checked: in the
 * 3 bytes from at / 8 on, of which only those in the stream are read. */
static unsigned field(const qv_state* st, uint32_t at) {
  uint16_t byte = (uint16_t)(at >> 3);
  uint16_t room = (uint16_t)(st->len - byte);
  const uint8_t* p = st->data + byte;
  uint32_t v = (uint32_t)p[0] << 16;
  if (room > 1) v |= (uint16_t)((unsigned)p[1] << 8);
  if (room > 2) v |= p[2];
  /* The field to the top of v, then its top 16 bits down: short shifts, and no mask. */
  v <<= 8 + (at & 7);
  return (uint16_t)(v >> 16) >> (16 - st->width);
}

/* File rule x, read in place: width bits at rules + 2 width (x - GRAMMAR_BASE) for its left
 * symbol, which it gives, and the next width bits for its right one, into *right. */
static unsigned file_rule(const qv_state* st, unsigned x, uint16_t* right) {
  /* A 16 x 16-bit multiply: the 68000 has that one. (width << 1, not 2 * width, which a 16-bit
   * int makes a signed product, and GCC a call to a 32-bit multiply.) */
  uint32_t at = st->rules + (uint32_t)(uint16_t)(st->width << 1) * (uint16_t)(x - GRAMMAR_BASE);
  *right = (uint16_t)field(st, at + st->width);
  return field(st, at);
}

/* The base symbol at position r (below GRAMMAR_BASE) of the built-in order, and its built-in
 * length. */
static unsigned built_in_at(unsigned r, unsigned* length) {
  unsigned bytes = 0;
  unsigned rules = 256;
  unsigned l;
  for (l = 1;; ++l) {
    if (r < kGrammarCounts[l][0]) break;
    r -= kGrammarCounts[l][0];
    bytes += kGrammarCounts[l][0];
    if (r < kGrammarCounts[l][1]) {
      *length = l;
      return rules + r;
    }
    r -= kGrammarCounts[l][1];
    rules += kGrammarCounts[l][1];
  }
  *length = l;
  return kGrammarBytes[bytes + r];
}

/* The symbol-code table of method 8, read once to count the lengths (`list` 0) and once more to
 * list the base symbols of each length. */
static qv_err symbol_table(qv_state* st, unsigned list) {
  unsigned order = bits(st, 2);
  unsigned shift = bits(st, 4);
  unsigned present = (unsigned)number(st, bits(st, 4));
  unsigned next = 0;
  unsigned counted = 0;
  unsigned i;
  unsigned l;
  uint32_t kraft = 0;
  if (present > GRAMMAR_BASE) goto refuse;
  for (i = 0; i < present; ++i) {
    uint32_t gap = exp_golomb(st, order, 16);
    uint32_t z;
    unsigned x;
    int length;
    if (gap == NO_CODE) goto refuse;
    z = exp_golomb(st, 0, 16); /* a z past 60 makes any length out of range */
    if (z > 60 || gap >= GRAMMAR_BASE - next) goto refuse;
    next += (unsigned)gap;
    x = built_in_at(next++, &l);
    length = (int)l + (shift > 7 ? (int)shift - 16 : (int)shift) +
             (z & 1 ? -(int)((z + 1) >> 1) : (int)(z >> 1));
    if (length < 1 || length > 15) goto refuse;
    if (list)
      st->u.grammar.list[st->u.grammar.start[length] + st->u.grammar.base[length]] = (uint16_t)x;
    st->u.grammar.base[length]++;
    kraft += (uint32_t)1 << (15 - length);
  }
  for (l = 1; l < 16; ++l) {
    unsigned c = 0;
    if (counted < st->rule_count) {
      c = (unsigned)number(st, bits(st, 4));
      if (c > st->rule_count - counted) goto refuse;
    }
    st->u.grammar.first_rule[l] = (uint16_t)counted;
    kraft += (uint32_t)c << (15 - l);
    counted += c;
  }
  if (st->have < 0) return QV_TRUNCATED;
  if (counted < st->rule_count || present + st->rule_count < 2 || kraft != 0x8000) {
    return QV_BAD_CODE_LENGTHS;
  }
  return QV_OK;
refuse:
  return st->have < 0 ? QV_TRUNCATED : QV_BAD_CODE_LENGTHS;
}

/* Rules that come after length l: first_rule[l + 1], or all of them. */
static unsigned rules_before(const qv_state* st, unsigned l) {
  return l < 15 ? st->u.grammar.first_rule[l + 1] : st->rule_count;
}

/* What follows a grammar text's frame, up to its payload: the check value, the file rules
 * (checked to be symbols, and then read in place), and the code. */
static qv_err open_grammar(qv_state* st) {
  unsigned symbols;
  unsigned i;
  unsigned l;
  unsigned code = 0;
  unsigned listed = 0;
  st->check = bits(st, 16);
  st->rule_count = (uint16_t)number(st, bits(st, 4));
  if (st->rule_count > MAX_FILE_RULES) return st->have < 0 ? QV_TRUNCATED : QV_BAD_RULES;
  symbols = GRAMMAR_BASE + st->rule_count;
  for (st->width = 0; (1u << st->width) < symbols; ++st->width) {
  }
  st->rules = bit_offset(st);
  for (i = 0; i < st->rule_count; ++i) {
    unsigned left = bits(st, st->width);
    unsigned right = bits(st, st->width);
    if (st->have < 0) return QV_TRUNCATED;
    if (left >= symbols || right >= symbols) return QV_BAD_RULES;
  }
  for (l = 0; l < 16; ++l) st->u.grammar.base[l] = st->u.grammar.first_rule[l] = 0;
  if (st->method & METHOD_BUILT_IN) {
    /* The built-in code: by length, its bytes, its rules, and the escape. */
    unsigned bytes = 0;
    unsigned rules = 256;
    for (l = 1; l < 16; ++l) {
      st->u.grammar.start[l] = (uint16_t)listed;
      for (i = 0; i < kGrammarCounts[l][0]; ++i)
        st->u.grammar.list[listed++] = kGrammarBytes[bytes++];
      for (i = 0; i < kGrammarCounts[l][1]; ++i) st->u.grammar.list[listed++] = (uint16_t)rules++;
      if (l == QV_ESCAPE_LENGTH) st->u.grammar.list[listed++] = GRAMMAR_BASE;
      st->u.grammar.base[l] = (uint16_t)(listed - st->u.grammar.start[l]);
      st->u.grammar.first_rule[l] = st->rule_count; /* no file rule has a code of its own */
    }
  } else {
    uint32_t table = bit_offset(st);
    qv_err err = symbol_table(st, 0);
    if (err) return err;
    for (l = 1; l < 16; ++l) {
      st->u.grammar.start[l] = (uint16_t)listed;
      listed += st->u.grammar.base[l];
      st->u.grammar.base[l] = 0;
    }
    seek(st, table);
    symbol_table(st, 1);
  }
  st->min = 0;
  for (l = 1; l < 16; ++l) {
    code = close_length(
        st, l, 0, st->u.grammar.base[l] + rules_before(st, l) - st->u.grammar.first_rule[l], code);
  }
  st->payload = bit_offset(st);
  st->sp = 0;
  start_sums(st);
  return st->stop == st->begin ? grammar_end(st) : QV_OK;
}

/* Decodes up to k bytes of the text into out, stopping after a byte equal to `stop`: the
 * expansion under way, then symbol after symbol. A symbol's code that runs past the end of the
 * stream, a bad escape or a stack too deep stops it with st->err set. */
static unsigned expand(qv_state* st, uint8_t* out, unsigned k, uint16_t stop) {
  /* As in decode, the bit buffer and the stack's top in locals, and few others: this is the
   * loop of every byte of a grammar text, and the 68000 has 15 registers. */
  uint32_t acc = st->acc;
  int16_t have = st->have;
  uint16_t next = st->next;
  uint16_t* stack = st->u.grammar.stack;
  /* At the top element, stack[0] left unused: no read or write before the pointer, which a
   * 16-bit int build of GCC gets wrong (calc/README.md). */
  uint16_t* top = stack + st->sp;
  uint8_t* at = out;
  uint8_t* symbol_at = 0; /* where the bytes of the symbol decoded last start */
  while (k--) {
    uint16_t x;
    if (top != stack) {
      x = *top--;
    } else {
      const struct qv_length* p = st->code + st->min - 1; /* a code has a bit at least */
      uint16_t w;
      unsigned l;
      uint16_t i;
      while (have <= 24 && next < st->len) {
        acc |= (uint32_t)st->data[next++] << (24 - have);
        have += 8;
      }
      w = (uint16_t)(acc >> 16);
      do ++p;
      while (w > p->limit);
      l = (unsigned)(p - st->code);
      i = (uint16_t)((w >> (16 - l)) + p->off);
      x = (uint16_t)(i < st->u.grammar.base[l] ? st->u.grammar.list[st->u.grammar.start[l] + i]
                                               : GRAMMAR_BASE + st->u.grammar.first_rule[l] +
                                                     (i - st->u.grammar.base[l]));
      st->symbol_bit = ((uint32_t)next << 3) - (uint32_t)have;
      symbol_at = at;
      acc <<= l;
      have = (int16_t)(have - l);
      if (x == GRAMMAR_BASE && (st->method & METHOD_BUILT_IN)) { /* the escape: an index */
        unsigned index_bits = 0;
        unsigned j = 0;
        while ((1u << index_bits) < st->rule_count) ++index_bits;
        st->acc = acc;
        st->have = have;
        st->next = next;
        if (index_bits) j = bits(st, index_bits);
        acc = st->acc;
        have = st->have;
        next = st->next;
        if (j >= st->rule_count) st->err = QV_BAD_STREAM;
        x = (uint16_t)(x + j);
      }
      if (have < 0) st->err = QV_TRUNCATED;
      if (st->err) break;
    }
    while (x >= 256) { /* a rule: its left symbol now, its right one later */
      if (top == stack + QV_STACK_DEPTH) {
        st->err = QV_BAD_RULES;
        goto stopped;
      }
      if (x < GRAMMAR_BASE) { /* a built-in rule: from the constants */
        const uint16_t* rule = kRules[x - 256];
        *++top = rule[1];
        x = rule[0];
      } else {
        x = (uint16_t)file_rule(st, x, ++top);
      }
    }
    *at++ = (uint8_t)x;
    if (x == stop) break;
  }
stopped:
  st->acc = acc;
  st->have = have;
  st->next = next;
  st->sp = (uint8_t)(top - stack);
  /* The bytes of the current symbol given so far, in this call and before. */
  st->skip = (uint16_t)(symbol_at ? (unsigned)(at - symbol_at) : st->skip + (unsigned)(at - out));
  return (unsigned)(at - out);
}

#endif

/* The code-length table of a code for 2^lg.. bytes, into lengths[]. Returns how many values
 * have a code, or 0 with the reason in st->err. */
static unsigned read_table(qv_state* st, unsigned lg) {
  unsigned present = (uint16_t)(bits(st, 8) + 1);
  unsigned found = 0;
  unsigned rank = 0;
  unsigned sparse = 0;
  unsigned built = NO_CONTEXT;
  uint32_t kraft = 0;
  while (found < present) {
    unsigned ctx;
    unsigned token;
    unsigned length;
    if (st->have < 0) goto refuse;
    if (!sparse && rank >= 256) goto refuse;
    ctx = context(lg, rank);
    if (ctx >= FIRST_SPARSE) sparse = 1;
    if (sparse) {
      unsigned zeros = 0;
      while (bits(st, 1) == 0) {
        if (++zeros > 8) goto refuse;
      }
      rank += (1u << (zeros + 2)) + bits(st, zeros + 2) - 4;
      if (rank >= 256) goto refuse;
      ctx = context(lg, rank);
    }
    if (ctx != built) {
      build(st, kTokenLengths[ctx], 13);
      built = ctx;
    }
    token = next_symbol(st);
    if (token == TOKEN_ABSENT) {
      ++rank;
      continue;
    }
    length = token == TOKEN_ESCAPE ? bits(st, 4) : prior(rank) + token - DELTA_BIAS;
    if (length < 1 || length > 15) goto refuse;
    set_length(st, kOrder[rank], length);
    kraft += (uint32_t)1 << (15 - length);
    ++found;
    ++rank;
  }
  if (st->have >= 0 && (present < 2 || kraft == 0x8000)) return present;
refuse:
  /* A stream that ran out explains whatever the bits past its end seemed to say. */
  st->err = st->have < 0 ? QV_TRUNCATED : QV_BAD_CODE_LENGTHS;
  return 0;
}

/* The decoded data starts with the original's size field; stored, it is a text when that size
 * field counts the data and its 00 E0. */
static qv_err check_original(qv_state* st, unsigned original) {
  const uint8_t* data = st->data + 1;
  if (!(st->flags & QV_TEXT)) {
    /* The first two bytes, into the table's scratch space, and back to the start. */
    uint8_t* first = st->u.order0.lengths;
    uint32_t acc = st->acc;
    int16_t have = st->have;
    uint16_t next = st->next;
    if (st->stop < 2) return QV_NOT_ORIGINAL;
    if (st->method == METHOD_STORED) {
      first = (uint8_t*)data;
    } else if (st->flags & QV_SINGLE) {
      first[0] = first[1] = st->single;
    } else {
      unsigned i;
      for (i = 0; i < 2; ++i) first[i] = (uint8_t)next_symbol(st);
      if (st->have < 0) return QV_TRUNCATED;
    }
    st->acc = acc;
    st->have = have;
    st->next = next;
    st->size_field = (uint16_t)((unsigned)first[0] << 8 | first[1]);
    if (st->method == METHOD_STORED && st->stop >= 6 && (uint32_t)original + 2 == st->stop &&
        data[original] == 0 && data[original + 1] == END_TAG) {
      st->cursor = (uint16_t)((unsigned)data[2] << 8 | data[3]);
      st->flags |= QV_TEXT;
      st->begin = 4;
      st->pos = 4;
      st->stop = original;
    }
  }
  return st->size_field == original ? QV_OK : QV_NOT_ORIGINAL;
}

/* Reads the stream's header, up to its first code; then, unless `original` is ANY_ORIGINAL,
 * checks that the decoded data starts with it (the size field of the original text). */
static qv_err open_data(qv_state* st, const uint8_t* stream, uint32_t len, uint32_t original) {
  unsigned present = 256;
  unsigned v;
  uint32_t n;
  unsigned w;
  unsigned lg;
  st->data = stream;
  st->acc = 0;
  st->pos = 0;
  st->next = 0;
  st->have = 0;
  st->skip = 0;
  st->begin = 0;
  st->flags = QV_AT_LINE_START;
  st->err = QV_OK;
  st->size_field = 0;
  st->cursor = 0;
  st->len = (uint16_t)len;
  st->payload = 8;
  st->stop = len - 1;
  if (len > 0xFFFF) return QV_TOO_LARGE;
  if (!len) return QV_TRUNCATED;
  w = (uint8_t)bits(st, 8);
  if (w >> 4 != FORMAT_VERSION) return QV_BAD_VERSION;
  st->method = (uint8_t)(w & 15);
  if (st->method == METHOD_STORED) goto opened;
  if (st->method < METHOD_HUFFMAN || st->method > METHOD_LAST) return QV_BAD_HEADER;
#ifdef QV_ORDER0_ONLY
  if (st->method >= METHOD_GRAMMAR) return QV_BAD_HEADER;
#endif
  if (st->method >= METHOD_FIRST_TEXT) {
    /* The size field and the cursor, widths of at most 16 bits. */
    uint8_t bad = 0;
    uint16_t* field = &st->size_field;
    for (v = 0; v < 2 && !bad; ++v) {
      w = (uint8_t)bits(st, 5);
      bad = w > 16;
      field[v] = (uint16_t)(bad ? 0 : number(st, w));
    }
    if (st->have < 0) return QV_TRUNCATED;
    if (bad || st->size_field < 4) return QV_BAD_HEADER;
    st->flags |= QV_TEXT;
    st->begin = 4;
    st->pos = 4;
    st->stop = st->size_field;
    n = st->stop - 4;
    lg = 0;
    for (v = (uint16_t)n; v >>= 1;) ++lg;
#ifndef QV_ORDER0_ONLY
    if (st->method >= METHOD_GRAMMAR) {
      qv_err err = open_grammar(st);
      if (err) return err;
      goto opened;
    }
#endif
  } else {
    w = (uint8_t)bits(st, 6);
    n = number(st, w);
    if (st->have < 0) return QV_TRUNCATED;
    lg = (uint8_t)(w ? w - 1 : 0);
    st->stop = n;
  }
  for (v = 0; v < 128; ++v) st->u.order0.lengths[v] = 0;
  if (st->method & METHOD_BUILT_IN) {
    unsigned rank = 0;
    unsigned l;
    for (l = 0; l < 16; ++l) {
      for (v = kPriorCounts[l]; v; --v) set_length(st, kOrder[rank++], l);
    }
  } else if (!(present = read_table(st, lg))) {
    return (qv_err)st->err;
  }
  st->payload = bit_offset(st);
  /* Every code takes a bit at least; a length of more than 32 bits is a run of one value. */
  if (present >= 2 && (lg >= 32 || n > ((uint32_t)st->len << 3) - st->payload)) return QV_TRUNCATED;
  if (lg >= 32) return QV_TOO_LARGE;
  build(st, st->u.order0.lengths, 256);
  if (present == 1) {
    st->flags |= QV_SINGLE;
    st->single = st->u.order0.symbol[0];
  }
  if (present == 1 || !n) {
    qv_err err = check_end(st);
    if (err) return err;
  }
opened:
  return original == ANY_ORIGINAL ? QV_OK : check_original(st, (unsigned)original);
}

/* Reads up to max bytes, stopping after a byte equal to `stop`. */
static unsigned fill(qv_state* st, uint8_t* buf, unsigned max, unsigned stop) {
  unsigned n = 0;
  uint32_t left = st->stop - st->pos;
  if (st->err) return 0;
  if (left < max) max = (unsigned)left;
  if (st->method == METHOD_STORED || (st->flags & QV_SINGLE)) {
    unsigned step = st->method == METHOD_STORED;
    const uint8_t* from = step ? st->data + 1 + st->pos : &st->single;
    while (n < max) {
      unsigned b = *from;
      from += step;
      buf[n++] = (uint8_t)b;
      if (b == stop) break;
    }
#ifndef QV_ORDER0_ONLY
  } else if (st->method >= METHOD_GRAMMAR) {
    n = expand(st, buf, max, (uint16_t)stop);
    /* The bytes past the ones summed so far go into the check sums: read again after going
     * back to a mark, a byte is not summed twice. */
    if (st->summed >= st->pos && st->summed - st->pos < n) {
      unsigned done = (unsigned)(st->summed - st->pos);
      add_to_sums(st, buf + done, n - done);
      st->summed = st->pos + n;
    }
    if (n && !st->err && st->pos + n == st->stop) st->err = (uint8_t)grammar_end(st);
#endif
  } else {
    n = decode(st, buf, max, stop);
    if (n && !st->err && st->pos + n == st->stop) st->err = (uint8_t)check_end(st);
  }
  st->pos += n;
  if (n) {
    st->flags = (uint8_t)(st->flags & ~QV_AT_LINE_START);
    if (buf[n - 1] == LINE_END) st->flags |= QV_AT_LINE_START;
  }
  return n;
}

qv_err qv_read(qv_state* st, uint8_t* buf, unsigned max, unsigned* got) {
  *got = fill(st, buf, max, NO_STOP);
  return (qv_err)st->err;
}

qv_err qv_read_line(qv_state* st, uint8_t* buf, unsigned max, qv_line* line) {
  unsigned start = st->flags & QV_AT_LINE_START;
  unsigned n = fill(st, buf, max, LINE_END);
  line->text = buf;
  line->length = n;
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
  mark->bit = bit_offset(st);
  mark->skip = 0;
#ifndef QV_ORDER0_ONLY
  if (st->method >= METHOD_GRAMMAR && st->sp) { /* inside a symbol's expansion */
    mark->bit = st->symbol_bit;
    mark->skip = st->skip;
  }
#endif
  mark->flags = st->flags & QV_AT_LINE_START;
  mark->spare = 0;
}

qv_err qv_resume(qv_state* st, const qv_mark* mark) {
  if (mark->pos < st->begin || mark->pos > st->stop ||
      (mark->skip && st->method < METHOD_GRAMMAR) || mark->bit > (uint32_t)st->len << 3 ||
      mark->bit < st->payload) {
    return QV_BAD_MARK;
  }
  st->pos = mark->pos;
  st->err = QV_OK;
  st->flags = (uint8_t)((st->flags & ~QV_AT_LINE_START) | (mark->flags & QV_AT_LINE_START));
  seek(st, mark->bit);
#ifndef QV_ORDER0_ONLY
  if (st->method >= METHOD_GRAMMAR) {
    unsigned i = mark->skip;
    uint8_t dropped;
    st->sp = 0;
    /* Into the expansion of the symbol that starts there, which goes on after. */
    while (i--) {
      if (!expand(st, &dropped, 1, (uint16_t)NO_STOP) || !st->sp) return QV_BAD_MARK;
    }
  }
#endif
  return QV_OK;
}

qv_err qv_open_stream(qv_state* st, const uint8_t* stream, uint32_t len) {
  return open_data(st, stream, len, ANY_ORIGINAL);
}

qv_err qv_open(qv_state* st, const uint8_t* var, uint32_t avail) {
  unsigned size;
  if (avail < 6) return QV_BAD_LAYOUT;
  size = (unsigned)var[0] << 8 | var[1];
  if (size < 4 || (uint32_t)size + 2 > avail || var[size] != 0 || var[size + 1] != END_TAG) {
    return QV_BAD_LAYOUT;
  }
  return open_data(st, var + 4, size - 4, (unsigned)var[2] << 8 | var[3]);
}
