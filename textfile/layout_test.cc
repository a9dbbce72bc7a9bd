/*
 * Checks marker scanning, layout finding and the checksum on files built in memory. Text makes the
 * variable data, StandardFile puts the header, reserved word, checksum and file size around it,
 * and Changed alters a copy. Several refusal cases recompute the checksum or the file size after
 * the alteration, so that the intended inconsistency is the one left to report.
 */
#include "textfile/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace textfile {
namespace {

using V = std::vector<std::uint8_t>;

// Counted back from the end of the 82-byte header: the field ends where the two marker bytes
// begin, so it starts at 82 - 2 - 4 = 76.
constexpr std::size_t kFileSizeAt = kStandardDataOffset - kMarkerLength - kFileSizeFieldLength;
constexpr std::size_t kSizeFieldAt = kStandardDataOffset + kReservedLength;

void SetFileSize(V& file, std::size_t at, std::size_t length) {
  for (std::size_t i = 0; i < kFileSizeFieldLength; ++i) {
    // Low byte first, so a length of 0x5AA5 is stored as A5 5A 00 00 and looks like a data marker.
    file[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
}

void SetChecksum(V& file, std::size_t data_begin, std::size_t data_end) {
  // `data_end` is both the exclusive end of the summed range and the place of the result, so the
  // two checksum bytes stay out of their own sum. The file must already have room for them.
  std::uint16_t sum = Checksum(Bytes(file).subspan(data_begin, data_end - data_begin));
  file[data_end] = static_cast<std::uint8_t>(sum);
  file[data_end + 1] = static_cast<std::uint8_t>(sum >> 8);
}

// A whole file with the standard header around `data` (size field through end tag), as the
// calculator writes it; `comment` goes into the header's comment.
V StandardFile(const V& data, const V& comment = {}) {
  V file(kStandardDataOffset + kReservedLength + data.size() + kChecksumLength, 0);
  const char signature[] = "**TI92**";
  std::copy(signature, signature + 8, file.begin());
  // `comment` must fit its 40 bytes: a longer one would run into the entry count at 0x3A.
  std::copy(comment.begin(), comment.end(), file.begin() + 0x12);
  file[kEntryCountAt] = 1;
  file[kDataOffsetAt] = kStandardDataOffset;
  file[kStandardDataOffset - 2] = kMarkerFirst;
  file[kStandardDataOffset - 1] = kMarkerSecond;
  std::copy(data.begin(), data.end(), file.begin() + kStandardDataOffset + kReservedLength);
  // The sum starts at the variable's size field, so writing the file size into the header
  // afterwards does not invalidate it.
  SetChecksum(file, kSizeFieldAt, file.size() - 2);
  SetFileSize(file, kFileSizeAt, file.size());
  return file;
}

// Variable data of a text: size field, cursor, " " and `body`, 00, E0.
V Text(const V& body) {
  // The seven extra bytes are two of size, two of cursor, the space, the 00 (left by the zero
  // fill) and the end tag.
  V data(body.size() + 7, 0);
  data[3] = 1;
  data[4] = ' ';
  std::copy(body.begin(), body.end(), data.begin() + 5);
  data.back() = kEndTag;
  // The size does not count its own two bytes: the body "ab" gives 9 bytes of data and a field of
  // 00 07, high byte first, unlike the file size and the checksum.
  const std::size_t size = data.size() - 2;
  data[0] = static_cast<std::uint8_t>(size >> 8);
  data[1] = static_cast<std::uint8_t>(size);
  return data;
}

// `file` is taken by value, so the good file shared by the cases stays unaltered.
V Changed(V file, const std::function<void(V&)>& change) {
  change(file);
  return file;
}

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
  // A failed A5 moves the scan on by two bytes: A5 A5 5A is tried at 0 and then at 2, so the pair
  // at 1 is missed, while A5 A5 A5 5A matches at 2 and gives 4.
  for (const Case& c : cases) EXPECT_EQ(ScanForMarker(c.file, 0), c.end) << c.why;
}

TEST(FindTextLayout, AcceptsWholeFilesAndAccountsForEveryByte) {
  const V plain = StandardFile(Text({'a', 'b'}));
  V size_e0_body(223 - 5, 'x');                                  // a size field of 0x00E0
  V long_body(23205 - kSizeFieldAt - 7 - kChecksumLength, 'y');  // a file of 0x5AA5 bytes
  ASSERT_EQ(StandardFile(Text(long_body)).size(), 0x5AA5u);
  ASSERT_EQ(StandardFile(Text(long_body))[kFileSizeAt], kMarkerFirst);
  // Two entries rule out the standard header. The scan first meets A5 5A at 76, in the file size,
  // but the next four bytes are 00 00 A5 5A, not a zero reserved word, so it has to go on to the
  // real marker at 80.
  const V not_standard = Changed(StandardFile(Text(long_body)), [](V& f) { f[kEntryCountAt] = 2; });
  struct Case {
    const char* why;
    V file;
    std::size_t header_end;
  } cases[] = {
      {"a plain text", plain, kStandardDataOffset},
      {"an E0 inside the text (a French a-grave)", StandardFile(Text({0xE0, 'x', 0xE0})),
       kStandardDataOffset},
      {"a size field whose low byte is E0", StandardFile(Text(size_e0_body)), kStandardDataOffset},
      {"A5 5A in the file-size field of a 23,205-byte file", StandardFile(Text(long_body)),
       kStandardDataOffset},
      {"a marker and a little consistent variable in the comment",
       StandardFile(Text({'r', 'e', 'a', 'l'}),
                    {0, 0, 0x1E, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0, 1, 0xE0, 0xE0, 0}),
       kStandardDataOffset},
      {"another header: the marker scan, past the marker in the file-size field", not_standard,
       kStandardDataOffset},
  };
  for (const Case& c : cases) {
    TextLayout layout;
    ASSERT_EQ(FindTextLayout(c.file, &layout), LayoutError::kNone) << c.why;
    EXPECT_EQ(layout.header_end, c.header_end) << c.why;
    EXPECT_EQ(layout.data_begin, c.header_end + kReservedLength) << c.why;
    EXPECT_EQ(layout.data_end + kChecksumLength, c.file.size()) << c.why;
  }
}

TEST(FindTextLayout, RefusesWhatIsNotWholeAndConsistent) {
  const V good = StandardFile(Text({'a', 0xE0, 'b'}));
  // Where the checksum starts in `good`, which makes end - 1 the position of the end tag.
  const std::size_t end = good.size() - 2;
  auto resum = [end](V& f) { SetChecksum(f, kSizeFieldAt, end); };
  struct Case {
    const char* why;
    V file;
    LayoutError error;
  } cases[] = {
      {"empty", {}, LayoutError::kNoMarker},
      {"no marker anywhere", {1, 2, 3, 4, 5, 6, 7}, LayoutError::kNoMarker},
      {"marker in the first five bytes",
       {1, 2, 0xA5, 0x5A, 0, 0, 0, 0, 0, 1, 0xE0, 0xE0, 0},
       LayoutError::kMarkerTooEarly},
      {"marker at the very end", {1, 2, 3, 4, 5, 6, 0xA5, 0x5A}, LayoutError::kTruncated},
      {"cut short", V(good.begin(), good.end() - 3), LayoutError::kTruncated},
      {"size field pointing at the E0 inside the text",
       Changed(good,
               [&](V& f) {
                 // The size drops from 8 to 5, so the data now stops at the E0 after 'a', and 'b',
                 // 00 and the real end tag are left over.
                 f[kSizeFieldAt + 1] -= 3;
                 resum(f);
               }),
       LayoutError::kTrailingBytes},
      {"a byte after the checksum",
       Changed(good,
               [](V& f) {
                 f.push_back(0);
                 // Without this the file-size field would be wrong as well, and the case would
                 // hold two errors.
                 SetFileSize(f, kFileSizeAt, f.size());
               }),
       LayoutError::kTrailingBytes},
      {"no end tag before the checksum",
       Changed(good,
               [&](V& f) {
                 f[end - 1] = 'z';
                 resum(f);
               }),
       LayoutError::kNoEndTag},
      {"reserved word not zero", Changed(good, [](V& f) { f[kStandardDataOffset + 1] = 1; }),
       LayoutError::kReservedNotZero},
      {"wrong checksum", Changed(good, [&](V& f) { f[end] ^= 1; }), LayoutError::kBadChecksum},
      {"file-size field not the length", Changed(good, [](V& f) { f[kFileSizeAt + 2] = 1; }),
       LayoutError::kBadFileSize},
  };
  for (const Case& c : cases) {
    TextLayout layout;
    EXPECT_EQ(FindTextLayout(c.file, &layout), c.error) << c.why;
  }
}

TEST(Checksum, SumsModulo65536) {
  EXPECT_EQ(Checksum(V{}), 0);
  EXPECT_EQ(Checksum(V{0x00, 0x07, 0x00, 0x20, 0x01, 0x02, 0x03, 0x00, 0xE0}), 0x010D);
  // 300 * 255 is 76,500, past 16 bits, so the sum wraps to 10,964.
  EXPECT_EQ(Checksum(V(300, 0xFF)), (300 * 0xFF) % 65536);
}

}  // namespace
}  // namespace textfile
