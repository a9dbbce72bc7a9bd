/*
 * Pins the byte form of calculator texts from the bottom up: the marker, the end tag, the layout
 * that combines them, then the checksum and the building of a compressed file. In the bytes used
 * here the file-size field stands before the marker and the checksum after the data, both low byte
 * first, while the data opens with its own two-byte size, high byte first. The tables print a
 * row's `why` or typed name when it fails. The last test covers completed and backup names.
 */
#include "convert/layout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace convert {
namespace {

using V = std::vector<std::uint8_t>;

V Concat(std::initializer_list<V> parts) {
  V out;
  for (const V& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The result is the position after the pair, and an A5 without its 5A costs two bytes: in A5 A5 5A
// the second A5 goes with the first and the 5A left over matches nothing, while in A5 A5 A5 5A the
// third A5 opens the pair.
TEST(ScanForMarker, FindsFirstPairByTheScanRules) {
  struct Case {
    V file;
    std::optional<std::size_t> end;
    const char* why;
  } cases[] = {
      {{0xA5, 0x5A}, 2, "marker at the start"},
      {{1, 2, 0xA5, 0x5A, 9}, 4, "position just after the 5A"},
      {{0xA5, 0xA5, 0x5A}, std::nullopt, "the byte after an A5 is not examined as a start"},
      {{0xA5, 0xA5, 0x5A, 0xA5, 0x5A}, 5, "a later pair is found after A5 A5 5A"},
      {{0xA5, 0xA5, 0xA5, 0x5A}, 4, "third A5 starts a fresh pair"},
      {{0x5A, 0xA5}, std::nullopt, "reversed pair"},
      {{0xA5}, std::nullopt, "A5 at the very end"},
      {{}, std::nullopt, "empty file"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanForMarker(c.file, 0), c.end) << c.why;
}

// The size counts the bytes after its own two, so the tag it points at lies at size + 1: size 3
// gives 4, size 5 gives 6. Only when that byte is outside the data or is not E0 does the first E0
// count.
TEST(LocateEndTag, PrefersTheByteTheSizeFieldPointsAt) {
  struct Case {
    V data;  // from the size field on
    std::optional<std::size_t> end_tag;
    const char* why;
  } cases[] = {
      {{0x00, 0x03, 'a', 0x00, 0xE0}, 4, "plain text"},
      {{0x00, 0x05, 0xE0, 'x', 'y', 0x00, 0xE0}, 6, "E0 inside the text (a French a-grave)"},
      {{0x00, 0xE0}, 1, "size pointing nowhere: first E0 from the size field on, its own byte"},
      {{0x00, 0x09, 'a', 0xE0, 0x00, 0xE0}, 3, "size past the end: first E0 wins"},
      {{0x00, 0x02, 'a', 'b', 'c'}, std::nullopt, "no end tag at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocateEndTag(c.data, 0), c.end_tag) << c.why;

  // A size whose low byte is E0 (224): the Part's first-E0 rule would stop inside the size.
  V data = {0x00, 0xE0};
  data.insert(data.end(), 223, 'x');
  data.push_back(0xE0);
  EXPECT_EQ(LocateEndTag(data, 0), std::optional<std::size_t>(225));
}

// A minimal file: `header_fill` bytes, the four-byte file-size field, the marker, the reserved
// word, then `data`.
V MakeFile(V header_fill, V data) {
  // The closing 34 12 is not the sum of the data used below, yet the layout must be found:
  // FindTextLayout does not judge the checksum.
  return Concat({header_fill, {0, 0, 0, 0, 0xA5, 0x5A, 0, 0, 0, 0}, data, {0x34, 0x12}});
}

TEST(FindTextLayout, FindsHeaderAndVariableData) {
  V text = {0x00, 0x05, 0x00, 0x01, ' ', 0x00, 0xE0};
  V file = MakeFile({'*', '*'}, text);
  TextLayout layout;
  ASSERT_EQ(FindTextLayout(file, &layout), LayoutError::kNone);
  EXPECT_EQ(layout.header_end, 8u);
  EXPECT_EQ(layout.data_begin, 12u);
  EXPECT_EQ(layout.data_end, 12u + text.size());
}

TEST(FindTextLayout, SkipsAMarkerInsideTheHeaderWhenItsDataIsInconsistent) {
  // A file of 0x5AA5 bytes holds A5 5A in its own file-size field.
  V file = {'*', '*', 0, 0, 0xA5, 0x5A, 0, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0x00, 0x03, 'a', 0x00, 0xE0};
  // The first marker ends at 6 and puts the data at 10, where size 0 points at the 00 at 11, not
  // at an E0. The second ends at 10, and its size 3 at 14 points at the E0 at 18.
  TextLayout layout;
  ASSERT_EQ(FindTextLayout(file, &layout), LayoutError::kNone);
  EXPECT_EQ(layout.header_end, 10u);
  EXPECT_EQ(layout.data_end, file.size());
}

TEST(FindTextLayout, RefusesBrokenFiles) {
  struct Case {
    V file;
    LayoutError error;
    const char* why;
  } cases[] = {
      {{}, LayoutError::kNoMarker, "empty"},
      {{0xA5}, LayoutError::kNoMarker, "only A5"},
      {{1, 2, 3, 4, 5, 6, 7}, LayoutError::kNoMarker, "no marker"},
      {{1, 2, 0xA5, 0x5A, 0, 0, 0, 0, 0, 1, 0xE0},
       LayoutError::kMarkerTooEarly,
       "marker in the first five bytes"},
      {{1, 2, 3, 4, 5, 6, 0xA5, 0x5A}, LayoutError::kTruncated, "marker at the very end"},
      {{1, 2, 3, 4, 5, 6, 0xA5, 0x5A, 0, 0, 0, 0, 0, 9, 'a', 0xE0, 0, 0},
       LayoutError::kTruncated,
       "size past the end: cut short, even with an end tag inside"},
      {{1, 2, 3, 4, 5, 6, 0xA5, 0x5A, 0, 0, 0, 0, 0, 1, 'a', 'b', 0, 0},
       LayoutError::kNoEndTag,
       "size inside the file, no end tag"},
  };
  // The early marker's data would fit, as size 1 at 8 points at the E0 at 10, so only the marker's
  // position can refuse that row.
  for (const Case& c : cases) {
    TextLayout layout;
    EXPECT_EQ(FindTextLayout(c.file, &layout), c.error) << c.why;
  }
}

TEST(Checksum, SumsModulo65536) {
  EXPECT_EQ(Checksum(V{}), 0);
  EXPECT_EQ(Checksum(V{0x00, 0x07, 0x00, 0x20, 0x01, 0x02, 0x03, 0x00, 0xE0}), 0x010D);
  EXPECT_EQ(Checksum(V(300, 0xFF)), (300 * 0xFF) % 65536);
}

TEST(BuildCompressedFile, LaysOutTheCompressedForm) {
  V header = {'*', '*', 0x99, 0x99, 0x07, 0x00, 0xA5, 0x5A};
  V out = BuildCompressedFile(header, {0x00, 0x20}, V{0x01, 0x02, 0x03});
  // The old size bytes 99 99 07 00 give way to the new length, 23. Data size 7 counts 00 20, the
  // three compressed bytes and 00 E0; the checksum 0x010D sums everything from the size field
  // through the E0.
  V expected = {'*',  '*',  23,   0,    0,    0,    0xA5, 0x5A, 0,    0,    0,   0,
                0x00, 0x07, 0x00, 0x20, 0x01, 0x02, 0x03, 0x00, 0xE0, 0x0D, 0x01};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), header.size() + 3 + kCompressedOverhead);
}

TEST(BuildCompressedFile, EdgesOfTheSizeFields) {
  V header = {0, 0, 0, 0, 0xA5, 0x5A};
  V empty = BuildCompressedFile(header, {0, 1}, V{});
  EXPECT_EQ(empty.size(), header.size() + 12);
  EXPECT_EQ(empty[10], 0x00);
  EXPECT_EQ(empty[11], 0x04);

  // The data size is 65531 + 4 = 65535, all that two bytes hold; the file is 6 + 12 + 65531 =
  // 65549 bytes.
  V large = BuildCompressedFile(header, {0xFF, 0xF0}, V(kMaxCompressedLength, 0x11));
  EXPECT_EQ(large[10], 0xFF) << "65,531 bytes of output is the largest the size field holds";
  EXPECT_EQ(large[11], 0xFF);
  // 65,549 bytes: the file-size field records the true length, past 64 KB.
  std::uint32_t recorded = large[0] | large[1] << 8 | large[2] << 16 | large[3] << 24;
  EXPECT_EQ(recorded, large.size());
  EXPECT_GT(large.size(), 65536u);
}

TEST(Names, CompletionAndBackup) {
  struct Case {
    const char* typed;
    const char* completed;
    const char* backup;
  } cases[] = {
      {"TEXTE", "TEXTE.92t", "TEXTE.bak"},
      {"TEXTE.92T", "TEXTE.92T", "TEXTE.bak"},
      {"texte.92t", "texte.92t", "texte.bak"},
      {"TEXTE.TXT", "TEXTE.TXT", "TEXTE.bak"},
      {"ab", "ab.92t", "ab.bak"},
      {".92", ".92.92t", ".92.bak"},
      {"/B", "/B.92t", "/B.bak"},
      {"SUB\\T.92T", "SUB\\T.92T", "SUB\\T.bak"},
      {"a.b.c", "a.b.c", "a.bak"}  // a dot fourth from the end counts as an extension,
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteName(c.typed), c.completed) << c.typed;
    EXPECT_EQ(BackupName(CompleteName(c.typed)), c.backup) << c.typed;
  }
}

}  // namespace
}  // namespace convert
