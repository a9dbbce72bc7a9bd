/*
 * Checks the compressed form byte by byte, at the limits of its 16-bit size field, and in reverse.
 * The building tests compare against bytes worked out by hand, without the splitter. The splitting
 * test runs a table of good and bad inputs and rebuilds each good one from its parts.
 */
#include "textfile/compressed.h"

#include <gtest/gtest.h>

#include "textfile/text_file.h"

namespace textfile {
namespace {

using V = std::vector<std::uint8_t>;

TEST(BuildCompressedFile, LaysOutTheCompressedForm) {
  V header = {'*', '*', 0x99, 0x99, 0x07, 0x00, 0xA5, 0x5A};
  V out = BuildCompressedFile(header, {0x00, 0x20}, V{0x01, 0x02, 0x03});
  // 23 is the whole length, 8 + 4 + 2 + 2 + 3 + 2 + 2, and replaces 99 99 07 00 in the header. The
  // data from 00 07 through E0 sums to 269, or 0x010D, stored as 0D 01.
  V expected = {'*',  '*',  23,   0,    0,    0,    0xA5, 0x5A, 0,    0,    0,   0,
                0x00, 0x07, 0x00, 0x20, 0x01, 0x02, 0x03, 0x00, 0xE0, 0x0D, 0x01};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), header.size() + 3 + kCompressedOverhead);
}

TEST(BuildCompressedFile, EdgesOfTheSizeFields) {
  V header = {0, 0, 0, 0, 0xA5, 0x5A};
  V empty = BuildCompressedFile(header, {0, 1}, V{});
  EXPECT_EQ(empty.size(), header.size() + 12);
  // The size field is at 10, behind 6 bytes of header and 4 of reserved word.
  EXPECT_EQ(empty[10], 0x00);
  EXPECT_EQ(empty[11], 0x04);

  V large = BuildCompressedFile(header, {0xFF, 0xF0}, V(kMaxCompressedLength, 0x11));
  EXPECT_EQ(large[10], 0xFF) << "65,531 bytes of output is the largest the size field holds";
  EXPECT_EQ(large[11], 0xFF);
  // 65,549 bytes: the file-size field records the true length, past 64 KB.
  std::uint32_t recorded = large[0] | large[1] << 8 | large[2] << 16 | large[3] << 24;
  // 65,549 is 0x1000D, so the field's third byte must be 1; its low 16 bits alone would read as
  // 13.
  EXPECT_EQ(recorded, large.size());
  EXPECT_GT(large.size(), 65536u);
}

TEST(SplitCompressedData, FindsTheStreamOrSaysWhyNot) {
  struct Case {
    const char* why;
    V data;
    // A fragment of the expected message, so the full wording can change without breaking the
    // test.
    const char* reason;  // null: split
    V stream;
  } cases[] = {
      {"a stream", {0x00, 0x07, 0x00, 0x20, 0x01, 0x02, 0x03, 0x00, 0xE0}, nullptr, {1, 2, 3}},
      {"an empty stream", {0x00, 0x04, 0x12, 0x34, 0x00, 0xE0}, nullptr, {}},
      {"size field too small", {0x00, 0x02, 0x00, 0xE0}, "does not fit", {}},
      {"size field not the length", {0x00, 0x05, 0x12, 0x34, 0x00, 0xE0}, "does not fit", {}},
      {"no terminator", {0x00, 0x05, 0x12, 0x34, 0x01, 0x02, 0xE0}, "no terminator", {}},
      {"nothing", {}, "does not fit", {}},
  };
  for (const Case& c : cases) {
    CompressedParts parts;
    std::string why;
    EXPECT_EQ(SplitCompressedData(c.data, &parts, &why), c.reason == nullptr) << c.why;
    if (c.reason == nullptr) {
      EXPECT_EQ(V(parts.compressed.begin(), parts.compressed.end()), c.stream) << c.why;
      EXPECT_EQ(parts.original_size[0], c.data[2]) << c.why;
      EXPECT_EQ(parts.original_size[1], c.data[3]) << c.why;
      // Building from the parts must restore the input exactly, end tag included.
      EXPECT_EQ(CompressedVariableData(parts.original_size, parts.compressed), c.data) << c.why;
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.why << ": " << why;
    }
  }
}

}  // namespace
}  // namespace textfile
