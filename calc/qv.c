/* The decoder kit (qv.h). The stream format is docs/format.md's; this is its decoding
 * algorithm, with the canonical search done on a 16-bit window against left-justified limits
 * instead of bit by bit: one comparison per code length, from the shortest one used. */
#include "qv.h"

#include "qv_model.inc"

#define NO_STOP 0x100   /* a stop byte that never matches */
#define NO_CONTEXT 0xFF /* no token code built yet */
#define FORMAT_VERSION 1
#define METHOD_STORED 0
#define METHOD_HUFFMAN 4  /* bit 2: Huffman coded */
#define METHOD_TEXT 2     /* bit 1: the bytes are a calculator text, framed */
#define METHOD_BUILT_IN 1 /* bit 0: the built-in code, no table */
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
  uint8_t* pair = &st->lengths[v >> 1];
  *pair = (uint8_t)(v & 1 ? (*pair & 15) | length << 4 : (*pair & 0xF0) | length);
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
      if (length_of(lengths, v) == l) st->symbol[index++] = (uint8_t)v;
    }
    code <<= 1; /* the first code of length l */
    if (index > start && !st->min) st->min = (uint8_t)l;
    st->code[l].off = (uint16_t)(start - code);
    code += index - start;
    st->code[l].limit = (uint16_t)((uint16_t)(code << (16 - l)) - 1);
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
  return st->symbol[(uint8_t)((w >> (16 - l)) + st->code[l].off)];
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
  const struct qv_length* shortest = st->code + st->min;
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
    while (w > p->limit) ++p;
    l = (unsigned)(p - st->code);
    s = st->symbol[(uint8_t)((w >> (16 - l)) + p->off)];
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
    uint8_t* first = st->lengths;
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
    if (st->method == METHOD_STORED && st->stop >= 6 && original + 2 == st->stop &&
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
  if (!(st->method & METHOD_HUFFMAN) || st->method > 7) return QV_BAD_HEADER;
  if (st->method & METHOD_TEXT) {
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
  } else {
    w = (uint8_t)bits(st, 6);
    n = number(st, w);
    if (st->have < 0) return QV_TRUNCATED;
    lg = (uint8_t)(w ? w - 1 : 0);
    st->stop = n;
  }
  for (v = 0; v < 128; ++v) st->lengths[v] = 0;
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
  build(st, st->lengths, 256);
  if (present == 1) {
    st->flags |= QV_SINGLE;
    st->single = st->symbol[0];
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
  } else {
    n = decode(st, buf, max, stop);
    if (!st->err && st->pos + n == st->stop) st->err = (uint8_t)check_end(st);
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
  mark->skip = st->skip;
  mark->flags = st->flags & QV_AT_LINE_START;
  mark->spare = 0;
}

qv_err qv_resume(qv_state* st, const qv_mark* mark) {
  if (mark->pos < st->begin || mark->pos > st->stop || mark->skip ||
      mark->bit > (uint32_t)st->len << 3 || mark->bit < st->payload) {
    return QV_BAD_MARK;
  }
  st->pos = mark->pos;
  st->err = QV_OK;
  st->flags = (uint8_t)((st->flags & ~QV_AT_LINE_START) | (mark->flags & QV_AT_LINE_START));
  st->next = (uint16_t)(mark->bit >> 3);
  st->acc = 0;
  st->have = 0;
  peek(st);
  consume(st, (uint8_t)(mark->bit & 7));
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
