// The kit against our own decoder (huffman::Decompress) on the host: every text and oddity at
// every page size, every mark, every malformed stream and variable, and the line splitter.
#include "qv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "huffman/check.h"
#include "huffman/format.h"
#include "huffman/test_streams.h"
#include "huffman/testing/reference_decoder.h"
#include "kit_cases.h"
#include "tests/false_positive.h"

namespace calc_test {
namespace {

struct Decoded {
  Bytes data;
  qv_err err = QV_OK;
};

Decoded ReadAll(qv_state& st, std::uint16_t page) {
  Decoded out;
  Bytes buf(page);
  unsigned got = 0;
  do {
    out.err = qv_read(&st, buf.data(), page, &got);
    out.data.insert(out.data.end(), buf.begin(), buf.begin() + got);
  } while (got && !out.err);
  return out;
}

// All the decoded data of a bare stream, as our decoder gives it: a text method's lines between
// the size field and cursor that the kit keeps in the state and the 00 E0 that it implies.
Decoded DecodeStream(const Bytes& stream, std::uint16_t page) {
  qv_state st;
  Decoded out;
  out.err = qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size()));
  if (out.err) return out;
  out = ReadAll(st, page);
  if (!out.err && (st.flags & QV_TEXT)) out.data = Frame(st, out.data);
  return out;
}

std::uint16_t SizeField(const Bytes& data) {
  return data.size() < 2 ? 0 : static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

TEST(Kit, DecodesEveryStreamAsOurDecoderDoes) {
  for (const Named& compressed : Streams()) {
    SCOPED_TRACE(compressed.name);
    const Bytes& stream = compressed.data;
    Bytes expected;
    ASSERT_EQ(huffman::Decompress(stream, &expected), huffman::Error::kOk);
    for (std::uint16_t page : {1, 7, 4096}) {
      Decoded got = DecodeStream(stream, page);
      EXPECT_EQ(got.err, QV_OK) << "page " << page;
      EXPECT_EQ(got.data, expected) << "page " << page;
    }
    if (expected.size() < 3) continue;
    // As a viewer opens it: the text's lines, its size field and cursor in the state.
    Bytes var = Variable(stream, SizeField(expected));
    qv_state st;
    ASSERT_EQ(qv_open(&st, var.data(), static_cast<std::uint32_t>(var.size())), QV_OK);
    huffman::TextFrame frame;
    // A text, unless its frame was coded as bytes (a plain order-0 method).
    const auto method = static_cast<huffman::Method>(stream[0] & 0xF);
    bool text = huffman::FindTextFrame(expected, &frame) &&
                (huffman::IsText(method) || huffman::IsStored(method));
    ASSERT_EQ((st.flags & QV_TEXT) != 0, text);
    Decoded got = ReadAll(st, 100);
    EXPECT_EQ(got.err, QV_OK);
    if (text) {
      EXPECT_EQ(st.size_field, frame.size_field);
      EXPECT_EQ(st.cursor, frame.cursor);
      EXPECT_EQ(got.data, Bytes(expected.begin() + 4, expected.end() - 2));
    } else {
      EXPECT_EQ(got.data, expected);
    }
  }
}

// Every bit of a checked order-0 or stored stream flipped: the kit says what our decoder says, so
// that it accepts no damage that the check value shows (the streams are short enough for every
// bit, in each method).
TEST(Kit, RefusesEveryFlippedBitThatOurDecoderRefuses) {
  const Bytes text = Text(" Rendez-vous \xE0 midi, pr\xE8s de la gare.");
  const std::vector<Bytes> streams = {
      huffman::Compress(text, huffman::Methods::kOrder0),
      huffman::Compress(Text(" zz qq zz qq zz xx"), huffman::Methods::kOrder0),
      huffman::Order0ByHand(huffman::Method::kTableChecked, text, huffman::CheckOf(text)),
      huffman::Order0ByHand(huffman::Method::kBuiltInChecked, text, huffman::CheckOf(text)),
      huffman::StoredChecked(text)};
  std::set<int> methods;
  for (const Bytes& stream : streams) {
    methods.insert(stream[0]);
    for (std::size_t bit = 0; bit < 8 * stream.size(); ++bit) {
      Bytes bad = stream;
      bad[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      Bytes expected;
      const huffman::Error error = huffman::Decompress(bad, &expected);
      const Decoded got = DecodeStream(bad, 7);
      ASSERT_EQ(static_cast<int>(got.err), static_cast<int>(error))
          << "method " << int{stream[0]} << ", bit " << bit;
      if (error == huffman::Error::kOk) {
        EXPECT_EQ(got.data, expected) << "bit " << bit;
      }
    }
  }
  EXPECT_EQ(methods, (std::set<int>{0x11, 0x1C, 0x1D, 0x1E, 0x1F}));
}

TEST(Kit, ResumesFromAnyMark) {
  std::mt19937 random(13);
  for (const Named& compressed : Streams()) {
    SCOPED_TRACE(compressed.name);
    const Bytes& stream = compressed.data;
    qv_state st;
    ASSERT_EQ(qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size())), QV_OK);
    // A mark before each page of 1 to 60 bytes, as a viewer keeps one per screen.
    std::vector<qv_mark> marks;
    std::vector<Bytes> pages;
    Bytes buf(64);
    unsigned got = 0;
    do {
      qv_mark mark;
      qv_take_mark(&st, &mark);
      auto page = static_cast<std::uint16_t>(1 + random() % 60);
      ASSERT_EQ(qv_read(&st, buf.data(), page, &got), QV_OK);
      marks.push_back(mark);
      pages.emplace_back(buf.begin(), buf.begin() + got);
    } while (got);
    for (int i = 0; i < 100; ++i) {
      std::size_t k = random() % marks.size();
      ASSERT_EQ(qv_resume(&st, &marks[k]), QV_OK);
      ASSERT_EQ(qv_read(&st, buf.data(), static_cast<std::uint16_t>(pages[k].size()), &got), QV_OK);
      ASSERT_EQ(Bytes(buf.begin(), buf.begin() + got), pages[k]) << "mark " << k;
    }
  }
}

// The kit's steps (qv_work) for reading `stream` to its end by pages of `page` bytes, with a
// mark before each page and every fifth page read again from its mark, as the fuzz target does.
struct Work {
  unsigned long steps = 0;
  unsigned long bytes = 0;  ///< given, the pages read again included
  qv_err err = QV_OK;
};

Work ReadWithMarks(const Bytes& stream, unsigned page) {
  Work work;
  qv_state st;
  qv_work = 0;
  work.err = qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size()));
  Bytes buf(page);
  unsigned got = 0;
  for (int round = 1; !work.err; ++round) {
    qv_mark mark;
    qv_take_mark(&st, &mark);
    work.err = qv_read(&st, buf.data(), page, &got);
    work.bytes += got;
    if (!got) break;
    if (round % 5 == 0 && !work.err) {
      qv_mark after;
      qv_take_mark(&st, &after);
      EXPECT_EQ(qv_resume(&st, &mark), QV_OK);
      EXPECT_EQ(qv_read(&st, buf.data(), page, &got), QV_OK);
      work.bytes += got;
      EXPECT_EQ(qv_resume(&st, &after), QV_OK);
    }
  }
  work.steps = qv_work;
  return work;
}

// A mark inside a long expansion holds what is left of it: going back there costs the same
// however deep it lands, so that a text read by pages of one byte costs about what it does by
// big pages. A damaged stream once took billions of steps so (kit_slow_resume, its fuzz seed).
TEST(Kit, ResumesInsideAnExpansionAtNoGrowingCost) {
  std::string repeated;
  while (repeated.size() < 65000) repeated += " la la la, tra la la";
  Bytes stream = huffman::Compress(Text(repeated));
  ASSERT_GE(stream[0] & 15, 8) << "a grammar method";
  Work big = ReadWithMarks(stream, 4096);
  Work small = ReadWithMarks(stream, 1);
  ASSERT_EQ(big.err, QV_OK);
  ASSERT_EQ(small.err, QV_OK);
  const double per_byte_big = static_cast<double>(big.steps) / static_cast<double>(big.bytes);
  const double per_byte_small = static_cast<double>(small.steps) / static_cast<double>(small.bytes);
  // Pages of one byte pay for each call (two marks' stacks put back every five pages), not for
  // how deep in an expansion they land.
  EXPECT_LT(per_byte_small, 2 * per_byte_big) << big.steps << " and " << small.steps;

  std::ifstream in(QUORVEL_SOURCE_DIR "/huffman/fuzz/corpus/decode/kit_slow_resume",
                   std::ios::binary);
  Bytes slow((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(slow.size(), 97u);
  Work damaged = ReadWithMarks(slow, 1);
  EXPECT_EQ(damaged.err, QV_LENGTH_MISMATCH);
  EXPECT_LT(damaged.steps, 8 * damaged.bytes + 32 * slow.size()) << damaged.bytes;
}

TEST(Kit, RefusesWhatOurDecoderRefuses) {
  for (const MalformedStream& c : MalformedStreams()) {
    Bytes out;
    ASSERT_EQ(huffman::Decompress(c.stream, &out), c.error) << c.why;
    for (std::uint16_t page : {1, 4096}) {
      EXPECT_EQ(static_cast<int>(DecodeStream(c.stream, page).err), static_cast<int>(c.KitError()))
          << c.why << ", page " << page;
    }
  }
}

// Reading from each seek point, as a jump does, gives the rest of the text, each point's line and
// line start as the text has them; a damaged payload after a point is found reading on from it.
TEST(Kit, ReadsOnFromEverySeekPoint) {
  const Bytes text = huffman::LongText(700);
  const Bytes body(text.begin() + 4, text.end() - 2);
  for (huffman::Methods methods : {huffman::Methods::kAll, huffman::Methods::kOrder0}) {
    const Bytes stream = huffman::Compress(text, methods);
    ASSERT_EQ(stream[0] >> 4, 3) << "seek points";
    qv_state st;
    ASSERT_EQ(qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size())), QV_OK);
    const unsigned places = qv_seek_count(&st);
    ASSERT_GE(places, body.size() / huffman::kSeekSpacing);
    std::uint32_t last = 0;
    for (unsigned i = 0; i < places; ++i) {
      SCOPED_TRACE(i);
      qv_mark mark;
      std::uint16_t line = 0;
      ASSERT_EQ(qv_seek_mark(&st, i, &mark, &line), QV_OK);
      const std::size_t at = mark.pos - 4;
      EXPECT_LE(at - last, huffman::kSeekSpacing + 64) << "a point every 3 KB and a symbol";
      last = static_cast<std::uint32_t>(at);
      EXPECT_EQ(line,
                std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at), 0x0D));
      EXPECT_EQ((mark.flags & QV_AT_LINE_START) != 0, at == 0 || body[at - 1] == 0x0D);
      ASSERT_EQ(qv_resume(&st, &mark), QV_OK);
      for (std::uint16_t page : {7, 4096}) {
        ASSERT_EQ(qv_resume(&st, &mark), QV_OK);
        Decoded rest = ReadAll(st, page);
        EXPECT_EQ(rest.err, QV_OK);
        EXPECT_EQ(rest.data, Bytes(body.begin() + static_cast<std::ptrdiff_t>(at), body.end()));
      }
    }
    EXPECT_EQ(qv_seek_mark(&st, places, nullptr, nullptr), QV_BAD_MARK);
    // A bit flipped in the middle of the payload: found reading from any place before it, and
    // not there from the places after it.
    Bytes damaged = stream;
    const std::uint32_t flipped = static_cast<std::uint32_t>(damaged.size() / 2 * 8 + 3);
    damaged[damaged.size() / 2] ^= 0x10;
    ASSERT_EQ(qv_open_stream(&st, damaged.data(), static_cast<std::uint32_t>(damaged.size())),
              QV_OK);
    for (unsigned i = 0; i < places; ++i) {
      qv_mark mark;
      std::uint16_t line = 0;
      ASSERT_EQ(qv_seek_mark(&st, i, &mark, &line), QV_OK);
      ASSERT_EQ(qv_resume(&st, &mark), QV_OK);
      Decoded rest = ReadAll(st, 4096);
      EXPECT_EQ(rest.err != QV_OK, mark.bit <= flipped) << "from place " << i;
    }
  }
}

TEST(Kit, DeliversTheBytesBeforeATruncationThenKeepsSayingIt) {
  Bytes text = Text(std::string(500, 'a') + std::string(300, 'b') + " the end");
  Bytes stream = huffman::Compress(Bytes(text.begin() + 4, text.end() - 2));  // not a text
  stream.resize(stream.size() - 3);
  qv_state st;
  ASSERT_EQ(qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size())), QV_OK);
  qv_mark start;
  qv_take_mark(&st, &start);
  Decoded got = ReadAll(st, 4096);
  EXPECT_EQ(got.err, QV_TRUNCATED);
  ASSERT_GT(got.data.size(), 500u);
  EXPECT_EQ(Bytes(got.data.begin(), got.data.begin() + 500),
            Bytes(text.begin() + 4, text.begin() + 504));
  std::uint8_t byte;
  unsigned n = 9;
  EXPECT_EQ(qv_read(&st, &byte, 1, &n), QV_TRUNCATED);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(qv_resume(&st, &start), QV_OK);
  EXPECT_EQ(qv_read(&st, &byte, 1, &n), QV_OK);
  EXPECT_EQ(n, 1);
}

TEST(Kit, RefusesVariablesThatQuorvelDidNotWrite) {
  Bytes text = Text(" a text of some length, long enough for a table of its own codes");
  Bytes stream = huffman::Compress(text);
  Bytes good = Variable(stream, SizeField(text));
  Bytes no_terminator = good;
  no_terminator[no_terminator.size() - 2] = 1;
  Bytes no_end_tag = good;
  QUORVEL_GCC_FALSE_POSITIVE("-Wstringop-overflow")
  no_end_tag.back() = 0xE1;
  QUORVEL_GCC_FALSE_POSITIVE_END
  Bytes tiny = {0x00, 0x03, 0x00, 0x00, 0xE0};
  Bytes plain = huffman::Compress(Bytes(40, 'x'));  // not a text: Huffman, one value
  Bytes stored = huffman::Compress(Bytes{0x00, 0x06, 0x01, 0x02, 0x00, 0xE0});
  ASSERT_EQ(stored[0], 0x11);
  Bytes unchecked = {0x10, 0x00, 0x06, 0x01, 0x02, 0x00, 0xE0};  // as an older quorvel wrote it
  struct Case {
    Bytes var;
    std::size_t avail;
    qv_err err;
    const char* why;
  };
  const Case cases[] = {
      {good, good.size(), QV_OK, "as quorvel writes it"},
      {good, good.size() - 1, QV_BAD_LAYOUT, "the size field counts past the data given"},
      {good, 5, QV_BAD_LAYOUT, "fewer than six bytes"},
      {tiny, tiny.size(), QV_BAD_LAYOUT, "a size field below 4"},
      {no_terminator, good.size(), QV_BAD_LAYOUT, "no 00 before the end tag"},
      {no_end_tag, good.size(), QV_BAD_LAYOUT, "no end tag"},
      {Variable(stream, SizeField(text) + 1), good.size(), QV_NOT_ORIGINAL,
       "a text method whose text is not the original's size"},
      {Variable(plain, 0x7878), plain.size() + 6, QV_OK, "not a text, its first bytes match"},
      {Variable(plain, 0x7877), plain.size() + 6, QV_NOT_ORIGINAL, "not a text, no match"},
      {Variable(stored, 6), stored.size() + 6, QV_OK, "stored text"},
      {Variable(stored, 7), stored.size() + 6, QV_NOT_ORIGINAL, "stored, no match"},
      {Variable(unchecked, 6), unchecked.size() + 6, QV_OK, "stored text with no check value"},
      {Variable({0x20}, 0), 7, QV_BAD_VERSION, "the stream's own refusal"},
  };
  for (const Case& c : cases) {
    qv_state st;
    EXPECT_EQ(qv_open(&st, c.var.data(), static_cast<std::uint32_t>(c.avail)), c.err) << c.why;
  }
}

TEST(Kit, DecodesOrRefusesVariablesPast32KB) {
  for (const LargeVariable& c : LargeVariables()) {
    for (std::uint16_t page : {1, 4096}) {
      qv_state st;
      Decoded got;
      got.err = qv_open(&st, c.variable.data(), static_cast<std::uint32_t>(c.variable.size()));
      if (!got.err) got = ReadAll(st, page);
      EXPECT_EQ(got.err, c.refusal) << c.name << ", page " << page;
      if (c.refusal == QV_OK) {
        EXPECT_EQ(Frame(st, got.data), c.text) << c.name << ", page " << page;
      }
    }
  }
}

TEST(Kit, RefusesMarksThatAreNotOfItsStream) {
  Bytes stream = huffman::Compress(Text(" a text of some length with its own table of codes"),
                                   huffman::Methods::kOrder0);
  qv_state st;
  ASSERT_EQ(qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size())), QV_OK);
  qv_mark good;
  qv_take_mark(&st, &good);
  qv_mark past_end = good, bit_past_end = good, in_header = good, inside = good;
  past_end.pos = st.stop + 1;
  bit_past_end.bit = 8 * static_cast<std::uint32_t>(stream.size()) + 1;
  in_header.bit = 3;
  inside.height = 1;  // inside an expansion: no order-0 stream has one
  for (const qv_mark* mark : {&past_end, &bit_past_end, &in_header, &inside}) {
    EXPECT_EQ(qv_resume(&st, mark), QV_BAD_MARK);
  }
  EXPECT_EQ(qv_resume(&st, &good), QV_OK);

  // In a grammar text: a mark inside an expansion, and ones whose stack the stream cannot have.
  Bytes grammar = huffman::Compress(Text(" tra la la, tra la la, tra la la"));
  ASSERT_EQ(grammar[0], 0x19);
  ASSERT_EQ(qv_open_stream(&st, grammar.data(), static_cast<std::uint32_t>(grammar.size())), QV_OK);
  std::uint8_t head[3];
  unsigned got;
  ASSERT_EQ(qv_read(&st, head, 3, &got), QV_OK);  // " tr": inside the first "tra la la"
  qv_take_mark(&st, &inside);
  ASSERT_GT(inside.height, 0);
  qv_mark too_high = inside, no_symbol = inside;
  too_high.height = QV_STACK_DEPTH + 1;
  no_symbol.stack[0] = 0xFFFF;  // past every rule the stream has
  for (const qv_mark* mark : {&too_high, &no_symbol}) {
    EXPECT_EQ(qv_resume(&st, mark), QV_BAD_MARK);
  }
  // A number of the stream's width that names no rule: taken, as a rule's side can be one, and
  // refused where it is expanded.
  qv_mark not_a_rule = inside;
  not_a_rule.stack[0] = static_cast<std::uint16_t>(256 + QV_GRAMMAR_RULES + st.rule_count);
  Bytes rest(40);
  ASSERT_EQ(qv_resume(&st, &not_a_rule), QV_OK);
  EXPECT_EQ(qv_read(&st, rest.data(), 40, &got), QV_BAD_RULES);
  ASSERT_EQ(qv_resume(&st, &inside), QV_OK);
  ASSERT_EQ(qv_read(&st, rest.data(), 40, &got), QV_OK);
  EXPECT_EQ(std::string(rest.begin(), rest.begin() + got), "a la la, tra la la, tra la la");
}

// The kit checks a grammar's rules as it expands them, which spares the opening a pass over the
// table (up to 4,096 rules): a rule with a number past the last symbol is refused when the text
// uses it (the table of malformed streams), and not seen when it does not.
TEST(Kit, ChecksTheRulesThatTheTextUses) {
  const std::uint32_t base = huffman::TheBuiltInGrammar().base();
  for (bool used : {true, false}) {
    Bytes expansion;
    Bytes stream = huffman::WriteByHand(
        {2, {{'a', 'b'}, {'c', base + 2}}, {used ? base + 1 : base}}, &expansion);
    Bytes out;
    ASSERT_EQ(huffman::Decompress(stream, &out), huffman::Error::kBadRules);
    Decoded got = DecodeStream(stream, 4096);
    EXPECT_EQ(got.err, used ? QV_BAD_RULES : QV_OK) << used;
    if (!used) {
      EXPECT_EQ(got.data, Text("ab"));
    }
  }
}

// The pieces of lines that qv_read_line gives for `body` compressed with `methods` and a buffer of
// `max` bytes: a line's command character in [] ([] for an empty line), a piece that goes on a
// line after /, | where a line ends.
std::string Pieces(const std::string& body, std::uint16_t max, huffman::Methods methods) {
  Bytes stream = huffman::Compress(Text(body), methods);
  Bytes var = Variable(stream, static_cast<std::uint16_t>(body.size() + 4));
  qv_state st;
  EXPECT_EQ(qv_open(&st, var.data(), static_cast<std::uint32_t>(var.size())), QV_OK);
  std::string shown;
  Bytes buf(max);
  qv_line line;
  while (qv_read_line(&st, buf.data(), max, &line) == QV_OK && (line.flags || line.length)) {
    if (max >= 3) {  // a row's worth of characters, never a piece with a line end alone
      EXPECT_LE(line.length, max - 2);
      EXPECT_TRUE(line.length || (line.flags & QV_LINE_START)) << shown;
    }
    if (line.flags & QV_LINE_START) {
      shown += line.command ? "[" + std::string(1, static_cast<char>(line.command)) + "]" : "[]";
    } else {
      shown += "/";
    }
    shown.append(line.text, line.text + line.length);
    if (line.flags & QV_LINE_END) shown += "|";
  }
  return shown;
}

TEST(Kit, SplitsTheTextIntoLines) {
  const std::string body = " one\r two\r\r\x0cpage\r last";
  struct Case {
    std::string body;
    std::uint16_t max;
    std::string shown;
  };
  const Case cases[] = {
      {body, 100, "[ ]one|[ ]two|[]|[\x0c]page|[ ]last|"},
      {body, 4, "[ ]on/e|[ ]tw/o|[]|[\x0c]pa/ge|[ ]la/st|"},
      {body, 3, "[ ]o/n/e|[ ]t/w/o|[]|[\x0c]p/a/g/e|[ ]l/a/s/t|"},
      // Lines around a piece of 4 characters (a buffer of 6 bytes): one that fills its pieces
      // ends in the last, at the end of the text too.
      {" \r x", 6, "[ ]|[ ]x|"},
      {" abc\r x", 6, "[ ]abc|[ ]x|"},
      {" abcd\r x", 6, "[ ]abcd|[ ]x|"},
      {" abcde\r x", 6, "[ ]abcd/e|[ ]x|"},
      {" abcdefg\r x", 6, "[ ]abcd/efg|[ ]x|"},
      {" abcdefgh\r x", 6, "[ ]abcd/efgh|[ ]x|"},
      {" abcdefghi\r x", 6, "[ ]abcd/efgh/i|[ ]x|"},
      {" x\r abcd", 6, "[ ]x|[ ]abcd|"},
      {" x\r abcdefgh", 6, "[ ]x|[ ]abcd/efgh|"},
      {"\r\r abcd\r", 6, "[]|[]|[ ]abcd|"},
      {" ab\r", 1, "[ ]/a/b/|"},
      {"", 10, ""},
      {" ", 10, "[ ]|"},
  };
  for (const Case& c : cases) {
    for (huffman::Methods methods : kAllMethods) {
      EXPECT_EQ(Pieces(c.body, c.max, methods), c.shown) << c.max;
    }
  }
  // Every method: stored too.
  EXPECT_EQ(Pieces(" abcd\r", 6, huffman::Methods::kAll), "[ ]abcd|");
}

// A mark between two pieces of a line, where the kit has read the byte after the first ahead,
// gives the same pieces again, in every method.
TEST(Kit, ResumesBetweenPiecesOfALine) {
  const std::string body = " abcdefghijklmnopqrstuvwxyz\r abcd\r\r tra la la, tra la la, tra la la";
  for (huffman::Methods methods : kAllMethods) {
    Bytes stream = huffman::Compress(Text(body), methods);
    qv_state st;
    ASSERT_EQ(qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size())), QV_OK);
    std::vector<qv_mark> marks;
    std::vector<std::string> pieces;
    Bytes buf(6);
    qv_line line;
    auto piece = [&] {
      EXPECT_EQ(qv_read_line(&st, buf.data(), 6, &line), QV_OK);
      return std::to_string(line.flags) + std::string(1, static_cast<char>(line.command)) +
             std::string(line.text, line.text + line.length);
    };
    do {
      marks.emplace_back();
      qv_take_mark(&st, &marks.back());
      pieces.push_back(piece());
    } while (line.flags || line.length);
    for (std::size_t k = marks.size(); k--;) {
      ASSERT_EQ(qv_resume(&st, &marks[k]), QV_OK);
      EXPECT_EQ(piece(), pieces[k]) << "piece " << k;
      if (k + 1 < marks.size()) {
        EXPECT_EQ(piece(), pieces[k + 1]) << "piece " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace calc_test
