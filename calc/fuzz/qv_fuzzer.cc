// The kit against our decoder on any bytes: the same refusal, or the same decoded data, read in
// pages of a size drawn from the input; and a page read again from its mark gives it again. The
// kit's work stays within a small constant times the bytes it gives, the calls and the stream's
// length, whatever the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"
#include "kit_cases.h"
#include "qv.h"

namespace {

// The most steps (qv_work) a byte given, a call and a byte of the stream may cost: a byte of a
// grammar text takes one step, one for each rule it goes through (24 at most) and one for its
// sum; a call, a mark's stack at most; opening, every field it reads.
constexpr unsigned long kWorkPerByte = 32;
constexpr unsigned long kWorkPerCall = 32;
constexpr unsigned long kWorkPerStreamByte = 32;
constexpr unsigned long kWorkAtOpening = 4096;

unsigned long given = 0;
unsigned long calls = 0;
unsigned long work_bound = 0;

void CheckWork(unsigned long bytes) {
  given += bytes;
  ++calls;
  if (qv_work > work_bound + kWorkPerByte * given + kWorkPerCall * calls) {
    std::fprintf(stderr, "the kit took %lu steps for %lu bytes in %lu calls\n", qv_work, given,
                 calls);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kLimit = 1 << 20;
  qv_work = given = calls = 0;
  work_bound = kWorkAtOpening + kWorkPerStreamByte * size;
  std::vector<std::uint8_t> expected;
  huffman::Error error = huffman::Decompress({data, size}, &expected, kLimit);
  qv_state st;
  int err = qv_open_stream(&st, data, static_cast<std::uint32_t>(size));
  CheckWork(0);
  // Past the limit set here our decoder looks no further; the kit has none of its own (below
  // 4 GB), so it goes on to what it finds next, if anything.
  if (error == huffman::Error::kTooLarge) return 0;
  std::vector<std::uint8_t> got;
  const std::uint16_t page = static_cast<std::uint16_t>(1 + size % 97);
  std::vector<std::uint8_t> buf(page);
  std::vector<std::uint8_t> again(page);
  unsigned n = 0;
  int round = 0;
  while (!err) {
    qv_mark mark;
    qv_take_mark(&st, &mark);
    err = qv_read(&st, buf.data(), page, &n);
    CheckWork(n);
    got.insert(got.end(), buf.begin(), buf.begin() + n);
    if (!n) break;
    if (++round % 5 == 0) {  // back to the mark, and on again
      unsigned m = 0;
      qv_mark after;
      qv_take_mark(&st, &after);
      int err_after = err;
      bool resumed = qv_resume(&st, &mark) == QV_OK;
      CheckWork(0);
      bool same = resumed && qv_read(&st, again.data(), page, &m) == err_after && m == n &&
                  std::equal(buf.begin(), buf.begin() + n, again.begin());
      CheckWork(m);
      if (!same) {
        std::fprintf(stderr, "a page read again from its mark differs\n");
        std::abort();
      }
      if (!err_after && qv_resume(&st, &after) != QV_OK) std::abort();
      CheckWork(0);
      st.err = static_cast<std::uint8_t>(err_after);
    }
  }
  // A grammar's rules are checked as the kit expands them, where our decoder checks them all
  // first: on a stream our decoder refuses, the kit may refuse another fault first, or (rules
  // that the text never uses) none.
  const bool grammar = size > 0 && huffman::IsFormatByte(data[0]) &&
                       huffman::IsGrammar(static_cast<huffman::Method>(data[0] & 0x0F));
  if (grammar && error != huffman::Error::kOk) {
    if (err == QV_OK && error != huffman::Error::kBadRules) {
      std::fprintf(stderr, "the kit accepts what our decoder refuses (%s)\n",
                   huffman::ErrorName(error));
      std::abort();
    }
    return 0;
  }
  // A seek point is checked by each decoder in its own way (our decoder checks its line number
  // too, and refuses any point in a code of one symbol, where no code starts at a bit of its
  // own): of a stream with seek points that both refuse, one may refuse a point (bad check) and
  // the other a fault further on.
  const bool seek_points = size > 0 && (data[0] & 0x20) != 0;
  if (seek_points && error != huffman::Error::kOk && err != QV_OK &&
      (err == QV_BAD_CHECK || error == huffman::Error::kBadCheck)) {
    return 0;
  }
  if (err != static_cast<int>(error)) {
    std::fprintf(stderr, "the kit says %d, our decoder %s\n", err, huffman::ErrorName(error));
    std::abort();
  }
  if (!err) {  // by lines too, from the start: the same bytes, pieces of max - 2 characters
    const unsigned max = 1 + size % 13;
    std::vector<std::uint8_t> line_buf(max);
    std::vector<std::uint8_t> by_lines;
    qv_line line;
    if (qv_open_stream(&st, data, static_cast<std::uint32_t>(size)) != QV_OK) std::abort();
    for (;;) {
      std::fill(line_buf.begin(), line_buf.end(), 0);
      if (qv_read_line(&st, line_buf.data(), max, &line) != QV_OK) std::abort();
      if (!line.flags && !line.length) break;
      std::size_t end = static_cast<std::size_t>(line.text - line_buf.data()) + line.length;
      if (end < max && line_buf[end] == 0x0D && (line.flags & QV_LINE_END)) ++end;
      if (max >= 3 && (line.length > max - 2 || (!line.length && !(line.flags & QV_LINE_START)))) {
        std::fprintf(stderr, "a piece of a line is not a row\n");
        std::abort();
      }
      by_lines.insert(by_lines.end(), line_buf.begin(), line_buf.begin() + end);
      CheckWork(end);
    }
    if (by_lines != got) {
      std::fprintf(stderr, "the kit reads other bytes by lines than by pages\n");
      std::abort();
    }
  }
  if (!err && (st.flags & QV_TEXT)) got = calc_test::Frame(st, got);
  if (!err && got != expected) {
    std::fprintf(stderr, "the kit decodes other bytes than our decoder\n");
    std::abort();
  }
  return 0;
}
