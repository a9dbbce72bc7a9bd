#include "huffman/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "huffman/reference_decoder.h"
#include "huffman/text_model.h"
#include "tests/false_positive.h"

namespace huffman {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& body, std::uint16_t cursor = 1) {
  std::size_t size_field = body.size() + 4;
  Bytes data(body.size() + 6);
  data[0] = static_cast<std::uint8_t>(size_field >> 8);
  data[1] = static_cast<std::uint8_t>(size_field);
  data[2] = static_cast<std::uint8_t>(cursor >> 8);
  data[3] = static_cast<std::uint8_t>(cursor);
  for (std::size_t i = 0; i < body.size(); ++i) data[4 + i] = static_cast<std::uint8_t>(body[i]);
  data[body.size() + 4] = 0x00;
  data[body.size() + 5] = 0xE0;
  return data;
}

// The worked example of docs/format.md, byte for byte.
TEST(Format, WorkedExampleOfTheFormatDocument) {
  Bytes input = Text(" cococo");
  ASSERT_EQ(input,
            (Bytes{0x00, 0x0B, 0x00, 0x01, 0x20, 0x63, 0x6F, 0x63, 0x6F, 0x63, 0x6F, 0x00, 0xE0}));
  Bytes body(input.begin() + 4, input.end() - 2);
  Lengths lengths = BuildCodeLengths(CountSymbols(body), kMaxCodeLength);
  EXPECT_EQ(lengths['o'], 1);
  EXPECT_EQ(lengths[' '], 2);
  EXPECT_EQ(lengths['c'], 2);
  Codes codes = AssignCanonicalCodes(lengths);
  EXPECT_EQ(codes['o'], 0b0);
  EXPECT_EQ(codes[' '], 0b10);
  EXPECT_EQ(codes['c'], 0b11);

  // The document's table, field by field.
  Bytes expected = FromBits(
      "00010110"             // version 1, text with a table
      "00100 011"            // size field 11
      "00001"                // cursor 1
      "00000010"             // three values
      "10"                   // rank 0, space: delta -1
      "0 0 0 0 0"            // ranks 1..5 absent
      "1110"                 // rank 6, o: delta -3
      "111"                  // gap 3: rank 10, c
      "0"                    // delta -3
      "10 11 0 11 0 11 0");  // " cococo"
  EXPECT_EQ(expected, (Bytes{0x16, 0x23, 0x08, 0x14, 0x0E, 0xEB, 0x6C}));
  EXPECT_EQ(Compress(input), expected);
  Bytes back;
  ASSERT_EQ(Decompress(expected, &back), Error::kOk);
  EXPECT_EQ(back, input);
}

TEST(Format, FindsTheTextFrameOnlyWhenItIsWhole) {
  struct Case {
    Bytes input;
    bool framed;
    const char* why;
  };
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

// The table builds its streams from literals and strings (operator+) and copies of vectors, where
// GCC 12 warns wrongly about overlapping copies and writes past the end.
QUORVEL_GCC_FALSE_POSITIVE("-Wrestrict")
QUORVEL_GCC_FALSE_POSITIVE("-Wstringop-overflow")
TEST(Format, RefusesMalformedStreams) {
  using text_model::kTokenEscape;
  const int sparse_k3 = text_model::ContextOf(0, 0);  // n = 0: rank 0 is already sparse
  ASSERT_FALSE(text_model::IsDense(sparse_k3));
  Bytes incomplete;  // two values of length 2: half the code space unused
  {
    Header h;
    h.method = Method::kTable;
    h.lengths['a'] = h.lengths['b'] = 2;
    h.present = 2;
    incomplete.resize(Bytes::size_type((HeaderBits(h) + 7) / 8));
    BitWriter writer(incomplete.data());
    WriteHeader(h, writer);
    writer.Finish();
  }
  Bytes example = Compress(Text(" cococo"));
  Bytes extra = example;
  extra.push_back(0);
  Bytes stray = example;
  stray.back() |= 1;

  struct Case {
    Bytes stream;
    Error error;
    const char* why;
  };
  // Method 0x18 up to its rule count: an empty body, cursor 1, a check value of 0.
  const std::string kGrammarHead = "00011000 00011 00 00001 0000000000000000 ";
  const Case cases[] = {
      {{}, Error::kTruncated, "an empty stream"},
      {{0x20}, Error::kBadVersion, "version 2"},
      {{0x00, 0x00}, Error::kBadVersion, "version 0"},
      {{0x11}, Error::kBadHeader, "method 1 does not exist"},
      {{0x1F}, Error::kBadHeader, "method 15 does not exist"},
      {{0x16}, Error::kTruncated, "a text header cut after its format byte"},
      {{0x14}, Error::kTruncated, "a table header cut after its format byte"},
      {FromBits("00010111 00010 1 00001"), Error::kBadHeader, "a size field of 3"},
      {FromBits("00010111 10001 0000000000000000 00001"), Error::kBadHeader,
       "a size field 17 bits wide"},
      {FromBits("00010100 000000 00000000 100" + TokenBits(sparse_k3, kTokenEscape) + "0000"),
       Error::kBadCodeLengths, "an escaped length of 0"},
      {FromBits("00010100 000000 00000000 000000100000100"), Error::kBadCodeLengths,
       "a gap past rank 255"},
      {FromBits("00010100 000000 00000000 0000000001"), Error::kBadCodeLengths,
       "a gap code with too many leading zeros"},
      {FromBits("00010100 000000 11111111"), Error::kTruncated,
       "a count of 256 lengths and nothing after it"},
      {incomplete, Error::kBadCodeLengths, "lengths that leave the code incomplete"},
      {Bytes(example.begin(), example.end() - 1), Error::kTruncated, "the payload cut short"},
      {extra, Error::kLengthMismatch, "a byte after the last code"},
      {stray, Error::kBadStream, "a padding bit set"},
      {{0x1A}, Error::kBadHeader, "method 10 does not exist"},
      {{0x18}, Error::kTruncated, "a grammar header cut after its format byte"},
      {FromBits(kGrammarHead + "0000 00 0000 0000"), Error::kBadCodeLengths,
       "a grammar's own code with no symbol"},
      {FromBits(kGrammarHead + "0000 00 0000 0001 00000000000100000000000 1"),
       Error::kBadCodeLengths, "a gap past the last base symbol"},
      {FromBits(kGrammarHead + "0000 00 0000 0001 1 00000101001"), Error::kBadCodeLengths,
       "a length of the built-in length plus 20"},
      {FromBits(kGrammarHead + "1101 000000000001"), Error::kBadRules, "4,097 file rules"},
      {FromBits("00010101 101001" + std::string(40, '0') + "1"), Error::kTruncated,
       "2^40 bytes claimed by a built-in code with no payload: refused before allocating"},
      {FromBits("00010100 101001" + std::string(40, '0') + "00000000 100" +
                TokenBits(text_model::ContextOf(std::uint64_t{1} << 40, 0), kTokenEscape) + "0001"),
       Error::kTooLarge, "2^40 copies of one value: beyond the default limit"},
  };
  for (const Case& c : cases) {
    Bytes out = {1, 2, 3};
    EXPECT_STREQ(ErrorName(Decompress(c.stream, &out)), ErrorName(c.error)) << c.why;
    EXPECT_TRUE(out.empty()) << c.why;
  }
}
QUORVEL_GCC_FALSE_POSITIVE_END
QUORVEL_GCC_FALSE_POSITIVE_END

TEST(Format, ThreeLengthsOfOneIsAnOverfullCode) {
  Header h;
  h.method = Method::kTable;
  h.length = h.coded = 3;
  h.lengths['a'] = h.lengths['b'] = h.lengths['c'] = 1;
  h.present = 3;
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
  EXPECT_EQ(Decompress(Compress(input), &out, input.size() - 1), Error::kTooLarge);
  EXPECT_EQ(Decompress(Compress(input), &out, input.size()), Error::kOk);
}

}  // namespace
}  // namespace huffman
