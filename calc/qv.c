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
#define END_TAG 0xE0

/* The next k bits (1..16). Past the end of the stream they read as zeros and `have` goes
 * below 0, which is how truncation shows. */
static uint16_t bits(qv_state* st, uint8_t k) {
  uint16_t v;
  while (st->have <= 24 && st->next < st->len) { /* whole bytes while acc has room for one */
    st->acc |= (uint32_t)st->data[st->next++] << (24 - st->have);
    st->have += 8;
  }
  v = (uint16_t)(st->acc >> (32 - k));
  st->acc <<= k;
  st->have -= k;
  return v;
}

static uint32_t bits_left(const qv_state* st) {
  return ((uint32_t)(st->len - st->next) << 3) + (uint32_t)st->have;
}

/* A width-coded number (its width in `width_bits` bits, then the bits below its leading one);
 * the low 32 bits of the value go to *value. Returns the width, or 0xFF when it is above
 * `max_width` (and reads no further). */
static uint8_t number(qv_state* st, uint8_t width_bits, uint8_t max_width, uint32_t* value) {
  uint8_t w = (uint8_t)bits(st, width_bits);
  uint8_t k = w;
  uint32_t v = 0;
  if (w > max_width) return 0xFF;
  if (k) {
    v = 1;
    while (--k) v = v << 1 | bits(st, 1);
  }
  *value = v;
  return w;
}

/* The prior code length of a rank (0..255). */
static uint8_t prior(uint16_t rank) {
  uint8_t l = 0;
  while (rank >= kPriorCounts[l]) rank = (uint16_t)(rank - kPriorCounts[l++]);
  return l;
}

/* The context of a rank in a table for a code of 2^lg.. bytes. */
static uint8_t context(uint8_t lg, uint16_t rank) {
  int16_t k;
  if (rank >= QV_SEEN_RANKS) return UNSEEN_CONTEXT;
  k = (int16_t)(lg - prior(rank));
  if (k > 5) k = 5;
  if (k < -6) k = -6;
  return (uint8_t)(k >= -2 ? k + 2 : k + 14);
}

static uint8_t length_of(const qv_state* st, const uint8_t* tokens, uint16_t v) {
  uint8_t pair;
  if (tokens) return tokens[v];
  pair = st->lengths[v >> 1];
  return (uint8_t)(v & 1 ? pair >> 4 : pair & 15);
}

static void set_length(qv_state* st, uint8_t v, uint8_t length) {
  uint8_t* pair = &st->lengths[v >> 1];
  *pair = (uint8_t)(v & 1 ? (*pair & 15) | length << 4 : (*pair & 0xF0) | length);
}

/* The canonical code of `tokens` (13 token lengths), or of the bytes' lengths when NULL, into
 * limit[], off[], symbol[] and min. The code must be complete or have one value. */
static void build(qv_state* st, const uint8_t* tokens) {
  uint16_t alphabet = tokens ? 13 : 256;
  uint16_t v;
  uint16_t index = 0;
  uint16_t code = 0;
  uint8_t l;
  for (l = 0; l < 16; ++l) st->off[l] = 0;
  for (v = 0; v < alphabet; ++v) st->off[length_of(st, tokens, v)]++; /* counts; off[0]: absent */
  for (l = 1; l < 16; ++l) {
    st->limit[l] = index; /* where the values of length l start in symbol[] */
    index = (uint16_t)(index + st->off[l]);
  }
  for (v = 0; v < alphabet; ++v) {
    l = length_of(st, tokens, v);
    if (l) st->symbol[st->limit[l]++] = (uint8_t)v;
  }
  st->min = 0;
  for (l = 1; l < 16; ++l) {
    uint16_t count = st->off[l];
    code = (uint16_t)(code << 1); /* the first code of length l */
    if (count && !st->min) st->min = l;
    st->off[l] = (uint16_t)(st->limit[l] - count - code);
    code = (uint16_t)(code + count);
    st->limit[l] = (uint16_t)((uint16_t)(code << (16 - l)) - 1);
  }
}

/* Decodes up to k codes into out, stopping after a byte equal to `stop`. A code that runs past
 * the end of the stream is not delivered and sets QV_TRUNCATED. */
static uint16_t decode(qv_state* st, uint8_t* out, uint16_t k, uint16_t stop) {
  /* The bit buffer in locals: the stores through out could otherwise alias it. */
  uint32_t acc = st->acc;
  int16_t have = st->have;
  uint16_t next = st->next;
  const uint8_t* data = st->data;
  const uint16_t* limit = st->limit;
  const uint16_t* shortest = limit + st->min;
  uint16_t n = 0;
  while (n < k) {
    const uint16_t* p = shortest;
    uint16_t w;
    uint8_t l;
    uint8_t s;
    while (have <= 24 && next < st->len) {
      acc |= (uint32_t)data[next++] << (24 - have);
      have += 8;
    }
    w = (uint16_t)(acc >> 16);
    while (w > *p) ++p;
    l = (uint8_t)(p - limit);
    s = st->symbol[(uint8_t)((w >> (16 - l)) + st->off[l])];
    acc <<= l;
    have = (int16_t)(have - l);
    if (have < 0) {
      st->err = QV_TRUNCATED;
      break;
    }
    out[n++] = s;
    if (s == stop) break;
  }
  st->acc = acc;
  st->have = have;
  st->next = next;
  return n;
}

/* What follows the last code: nothing but zero bits to the end of its byte. */
static qv_err check_end(const qv_state* st) {
  if (st->have < 0) return QV_TRUNCATED;
  if (bits_left(st) >= 8) return QV_LENGTH_MISMATCH;
  return st->acc ? QV_BAD_STREAM : QV_OK;
}

/* Refuses a table: a stream that ran out explains whatever the bits past its end seemed to say. */
static qv_err refuse(const qv_state* st) {
  return st->have < 0 ? QV_TRUNCATED : QV_BAD_CODE_LENGTHS;
}

/* The code-length table of a code for 2^lg.. bytes, into lengths[]; *present: how many values
 * have a code. */
static qv_err read_table(qv_state* st, uint8_t lg, uint16_t* present) {
  uint16_t found = 0;
  uint16_t rank = 0;
  uint8_t sparse = 0;
  uint8_t built = NO_CONTEXT;
  uint32_t kraft = 0;
  *present = (uint16_t)(bits(st, 8) + 1);
  while (found < *present) {
    uint8_t ctx;
    uint8_t token;
    uint8_t length;
    if (st->have < 0) return QV_TRUNCATED;
    if (!sparse) {
      if (rank >= 256) return refuse(st);
      sparse = context(lg, rank) >= FIRST_SPARSE;
    }
    if (sparse) {
      uint8_t zeros = 0;
      while (bits(st, 1) == 0) {
        if (++zeros > 8) return refuse(st);
      }
      rank = (uint16_t)(rank + (1u << (zeros + 2)) + bits(st, (uint8_t)(zeros + 2)) - 4);
      if (rank >= 256) return refuse(st);
    }
    ctx = context(lg, rank);
    if (ctx != built) {
      build(st, kTokenLengths[ctx]);
      built = ctx;
    }
    if (!decode(st, &token, 1, NO_STOP)) return QV_TRUNCATED;
    if (token == TOKEN_ABSENT) {
      ++rank;
      continue;
    }
    length = (uint8_t)(token == TOKEN_ESCAPE ? bits(st, 4) : prior(rank) + token - DELTA_BIAS);
    if (length < 1 || length > 15) return refuse(st);
    set_length(st, kOrder[rank], length);
    kraft += (uint32_t)1 << (15 - length);
    ++found;
    ++rank;
  }
  if (st->have < 0) return QV_TRUNCATED;
  if (*present >= 2 && kraft != 0x8000) return QV_BAD_CODE_LENGTHS;
  return QV_OK;
}

static uint8_t log2_of(uint32_t n) {
  uint8_t lg = 0;
  while (n >>= 1) ++lg;
  return lg;
}

qv_err qv_open_stream(qv_state* st, const uint8_t* stream, uint32_t len) {
  uint16_t format;
  uint16_t present = 256;
  uint16_t v;
  uint32_t n = 0;
  uint8_t lg;
  uint8_t huge = 0;
  qv_err err;
  st->data = stream;
  st->acc = 0;
  st->pos = 0;
  st->next = 0;
  st->have = 0;
  st->skip = 0;
  st->head = 0;
  st->begin = 0;
  st->flags = QV_AT_LINE_START;
  st->err = QV_OK;
  st->size_field = 0;
  st->cursor = 0;
  st->len = (uint16_t)len;
  if (len > 0xFFFF) return QV_TOO_LARGE;
  if (!len) return QV_TRUNCATED;
  format = bits(st, 8);
  if (format >> 4 != FORMAT_VERSION) return QV_BAD_VERSION;
  st->method = (uint8_t)(format & 15);
  st->payload = 8;
  if (st->method == METHOD_STORED) {
    st->code_end = st->stop = len - 1;
    return QV_OK;
  }
  if (!(st->method & METHOD_HUFFMAN) || st->method > 7) return QV_BAD_HEADER;
  if (st->method & METHOD_TEXT) {
    uint32_t size_field = 0;
    uint32_t cursor = 0;
    uint8_t in_range = number(st, 5, 16, &size_field) != 0xFF && number(st, 5, 16, &cursor) != 0xFF;
    if (st->have < 0) return QV_TRUNCATED;
    if (!in_range || size_field < 4) return QV_BAD_HEADER;
    st->size_field = (uint16_t)size_field;
    st->cursor = (uint16_t)cursor;
    st->frame[0] = (uint8_t)(size_field >> 8);
    st->frame[1] = (uint8_t)size_field;
    st->frame[2] = (uint8_t)(cursor >> 8);
    st->frame[3] = (uint8_t)cursor;
    st->frame[4] = 0;
    st->frame[5] = END_TAG;
    st->head = 4;
    st->code_end = size_field;
    st->stop = size_field + 2;
    n = size_field - 4;
    lg = log2_of(n);
  } else {
    uint8_t w = number(st, 6, 63, &n);
    if (st->have < 0) return QV_TRUNCATED;
    huge = w > 32;
    lg = (uint8_t)(w ? w - 1 : 0);
    st->code_end = st->stop = n;
  }
  for (v = 0; v < 128; ++v) st->lengths[v] = 0;
  if (st->method & METHOD_BUILT_IN) {
    uint16_t rank = 0;
    uint8_t l;
    for (l = 0; l < 16; ++l) {
      for (v = kPriorCounts[l]; v; --v) set_length(st, kOrder[rank++], l);
    }
  } else {
    err = read_table(st, lg, &present);
    if (err) return err;
  }
  st->payload = ((uint32_t)st->next << 3) - (uint32_t)st->have;
  /* Every code takes a bit at least. */
  if (present >= 2 && (huge || n > bits_left(st))) return QV_TRUNCATED;
  if (huge) return QV_TOO_LARGE;
  build(st, 0);
  if (present == 1) {
    st->flags |= QV_SINGLE;
    st->single = st->symbol[0];
  }
  return present == 1 || !n ? check_end(st) : QV_OK;
}

/* Reads up to max bytes, stopping after a byte equal to `stop`. */
static uint16_t fill(qv_state* st, uint8_t* buf, uint16_t max, uint16_t stop) {
  uint16_t n = 0;
  while (n < max && st->pos < st->stop && !st->err) {
    uint32_t pos = st->pos;
    uint32_t end = st->code_end;
    const uint8_t* from = st->data + 1 + pos; /* stored */
    uint8_t step = 1;
    uint16_t k = (uint16_t)(max - n);
    uint16_t done = 0;
    uint8_t coded = st->method != METHOD_STORED && !(st->flags & QV_SINGLE);
    if (pos < st->head || pos >= end) { /* the frame of a text method, kept in the header */
      from = st->frame + (pos < st->head ? pos : pos - end + 4);
      end = pos < st->head ? st->head : st->stop;
      coded = 0;
    } else if (st->flags & QV_SINGLE) {
      from = &st->single;
      step = 0;
    }
    if (end - pos < k) k = (uint16_t)(end - pos);
    if (coded) {
      done = decode(st, buf + n, k, stop);
      if (!st->err && pos + done == end) st->err = (uint8_t)check_end(st);
    } else {
      while (done < k) {
        uint8_t b = *from;
        from += step;
        buf[n + done++] = b;
        if (b == stop) break;
      }
    }
    n = (uint16_t)(n + done);
    st->pos += done;
    if (done < k || buf[n - 1] == stop) break;
  }
  if (n) {
    st->flags = (uint8_t)(st->flags & ~QV_AT_LINE_START);
    if (buf[n - 1] == LINE_END) st->flags |= QV_AT_LINE_START;
  }
  return n;
}

qv_err qv_read(qv_state* st, uint8_t* buf, uint16_t max, uint16_t* got) {
  *got = fill(st, buf, max, NO_STOP);
  return (qv_err)st->err;
}

qv_err qv_read_line(qv_state* st, uint8_t* buf, uint16_t max, qv_line* line) {
  uint8_t start = st->flags & QV_AT_LINE_START;
  uint16_t n = fill(st, buf, max, LINE_END);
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
  mark->bit = ((uint32_t)st->next << 3) - (uint32_t)st->have;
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
  if (mark->bit & 7) bits(st, (uint8_t)(mark->bit & 7));
  return QV_OK;
}

qv_err qv_open(qv_state* st, const uint8_t* var, uint32_t avail) {
  uint16_t size;
  qv_err err;
  qv_mark start;
  uint8_t first[2];
  if (avail < 6) return QV_BAD_LAYOUT;
  size = (uint16_t)((uint16_t)var[0] << 8 | var[1]);
  if (size < 4 || (uint32_t)size + 2 > avail || var[size] != 0 || var[size + 1] != END_TAG) {
    return QV_BAD_LAYOUT;
  }
  err = qv_open_stream(st, var + 4, (uint16_t)(size - 4));
  if (err) return err;
  /* The decoded data starts with the original's size field, whatever the method. */
  qv_take_mark(st, &start);
  if (fill(st, first, 2, NO_STOP) != 2 || first[0] != var[2] || first[1] != var[3]) {
    return st->err ? (qv_err)st->err : QV_NOT_ORIGINAL;
  }
  qv_resume(st, &start);
  if (st->method == METHOD_STORED) {
    /* A text when its size field counts the stored data and its 00 E0. */
    const uint8_t* data = st->data + 1;
    uint16_t size_field = (uint16_t)((uint16_t)data[0] << 8 | data[1]);
    if (st->stop >= 6 && (uint32_t)size_field + 2 == st->stop && data[st->stop - 2] == 0 &&
        data[st->stop - 1] == END_TAG) {
      st->size_field = size_field;
      st->cursor = (uint16_t)((uint16_t)data[2] << 8 | data[3]);
      st->flags |= QV_TEXT;
    }
  } else if (st->method & METHOD_TEXT) {
    st->flags |= QV_TEXT;
  }
  if (st->flags & QV_TEXT) {
    st->begin = 4;
    st->pos = 4;
    st->stop = st->size_field;
  }
  return QV_OK;
}
