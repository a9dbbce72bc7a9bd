/*
 * Pins the compressed format down to single bits, then checks what decoding accepts and refuses.
 * One short text is followed from symbol counts through code lengths and canonical codes to the
 * finished stream, and back again. The other tests use hand-written streams, frames at the edge of
 * the size field, and limits on the output. Each test builds its own data, so their order does not
 * matter.
 */
#include "huffman/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "huffman/check.h"
#include "huffman/huffman.h"
#include "huffman/test_streams.h"
#include "huffman/testing/reference_decoder.h"

namespace huffman {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The worked example of docs/format.md, byte for byte.
TEST(Format, WorkedExampleOfTheFormatDocument) {
  Bytes input = Text(" cococo");
  // The size field 0x000B counts what follows it: 2 cursor bytes, 7 of body, then 0x00 and 0xE0,
  // so 11 of the 13 bytes.
  ASSERT_EQ(input,
            (Bytes{0x00, 0x0B, 0x00, 0x01, 0x20, 0x63, 0x6F, 0x63, 0x6F, 0x63, 0x6F, 0x00, 0xE0}));
  Bytes body(input.begin() + 4, input.end() - 2);
  Lengths lengths = BuildCodeLengths(CountSymbols(body), kMaxCodeLength);
  // Counts are space 1, c 3, o 3. Space merges first with one of the two threes; the tie must
  // leave o alone with the single bit, or the expected bytes below change.
  EXPECT_EQ(lengths['o'], 1);
  EXPECT_EQ(lengths[' '], 2);
  EXPECT_EQ(lengths['c'], 2);
  Codes codes = AssignCanonicalCodes(lengths);
  EXPECT_EQ(codes['o'], 0b0);
  EXPECT_EQ(codes[' '], 0b10);
  EXPECT_EQ(codes['c'], 0b11);

  // The document's table, field by field.
  EXPECT_EQ(CheckOf(input), 0x1585);
  // The fields take 71 bits, so the ninth byte ends in one zero bit of padding.
  Bytes expected = FromBits(
      "00011110"             // version 1, text with a table and a check value
      "00100 011"            // size field 11
      "00001"                // cursor 1
      "0001010110000101"     // check value 0x1585
      "00000010"             // three values
      "10"                   // rank 0, space: delta -1
      "0 0 0 0 0"            // ranks 1..5 absent
      "1110"                 // rank 6, o: delta -3
      "111"                  // gap 3: rank 10, c
      "0"                    // delta -3
      "10 11 0 11 0 11 0");  // " cococo"
  EXPECT_EQ(expected, (Bytes{0x1E, 0x23, 0x08, 0xAC, 0x28, 0x14, 0x0E, 0xEB, 0x6C}));
  EXPECT_EQ(Compress(input), expected);
  Bytes back;
  ASSERT_EQ(Decompress(expected, &back), Error::kOk);
  EXPECT_EQ(back, input);
}

// What the compressor wrote before every method carried a check value still reads: the same
// fields without the check value.
TEST(Format, MethodsWithoutACheckValueStillRead) {
  struct Case {
    Bytes stream;
    Bytes data;
    const char* why;
  };
  // The first stream is the worked example with method 0x6 for 0xE and no check value. Those 16
  // bits are two whole bytes, so every later field keeps its bit alignment.
  const Case cases[] = {
      {{0x16, 0x23, 0x08, 0x14, 0x0E, 0xEB, 0x6C}, Text(" cococo"), "text with a table"},
      {{0x10, 'a', 'b'}, {'a', 'b'}, "stored"},
      {{0x10}, {}, "stored, empty"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CarriesCheck(static_cast<Method>(c.stream[0] & 0xF))) << c.why;
    Bytes back;
    ASSERT_EQ(Decompress(c.stream, &back), Error::kOk) << c.why;
    EXPECT_EQ(back, c.data) << c.why;
    Bytes reference(c.data.size());
    EXPECT_EQ(ReferenceDecoder(c.stream).Decode(reference), static_cast<long long>(c.data.size()))
        << c.why;
    EXPECT_EQ(reference, c.data) << c.why;
  }
}

TEST(Format, FindsTheTextFrameOnlyWhenItIsWhole) {
  struct Case {
    Bytes input;
    bool framed;
    const char* why;
  };
  // The size field is the body plus 4: 65531 + 4 = 65535 just fits 16 bits, while 65532 + 4 =
  // 65536 does not.
  Bytes long_text = Text(std::string(65531, 'a'));
  Bytes too_long = Text(std::string(65532, 'a'));
  too_long[0] = too_long[1] = 0xFF;  // 65535, one short of the truth
  const Case cases[] = {
      {Text(""), true, "an empty body: six bytes"},
      {Text(" x\xE0y"), true, "an 0xE0 (a-grave) inside the body"},
      {long_text, true, "the largest size field, 65535"},
      {too_long, false, "a size field cannot count more than 65535 bytes"},
      {{0x00, 0x04, 0x00, 0x01, 0x00}, false, "five bytes: no room for the frame"},
      {{0x00, 0x05, 0x00, 0x01, 0x00, 0xE0}, false, "a size field that does not match"},
      {{0x00, 0x04, 0x00, 0x01, 0x01, 0xE0}, false, "no 0x00 before the end tag"},
      {{0x00, 0x04, 0x00, 0x01, 0x00, 0xE1}, false, "no end tag"},
  };
  for (const Case& c : cases) {
    TextFrame frame;
    EXPECT_EQ(FindTextFrame(c.input, &frame), c.framed) << c.why;
  }
}

TEST(Format, RefusesMalformedStreams) {
  for (const MalformedStream& c : MalformedStreams()) {
    // Filled beforehand, so that the emptiness check below proves a refusal clears old output.
    Bytes out = {1, 2, 3};
    EXPECT_STREQ(ErrorName(Decompress(c.stream, &out)), ErrorName(c.error)) << c.why;
    EXPECT_TRUE(out.empty()) << c.why;
  }
}

TEST(Format, ThreeLengthsOfOneIsAnOverfullCode) {
  // Three one-bit codes claim 3/2 of the code space, where only two can exist.
  Header h;
  h.method = Method::kTable;
  h.length = h.coded = 3;
  h.lengths['a'] = h.lengths['b'] = h.lengths['c'] = 1;
  h.present = 3;
  // Header bits rounded up to bytes, plus one byte with room for the three payload bits.
  Bytes stream((HeaderBits(h) + 7) / 8 + 1);
  BitWriter writer(stream.data());
  WriteHeader(h, writer);
  writer.Put(0, 3);
  writer.Finish();
  Bytes out;
  EXPECT_EQ(Decompress(stream, &out), Error::kBadCodeLengths);
}

TEST(Format, LimitsTheDecodedLength) {
  Bytes input = Text(" cococo");
  Bytes out;
  // The limit is inclusive: 12 refuses this 13-byte text and 13 accepts it.
  EXPECT_EQ(Decompress(Compress(input), &out, input.size() - 1), Error::kTooLarge);
  EXPECT_EQ(Decompress(Compress(input), &out, input.size()), Error::kOk);
}

}  // namespace
}  // namespace huffman
