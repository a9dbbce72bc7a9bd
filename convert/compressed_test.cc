/*
 * Builds compressed texts in memory, damages them one way at a time, and checks that decoding
 * refuses each with a reason, while an undamaged one gives its variable data back. Files pass
 * through Decode, which finds the layout first because the decoder works from it; a case may
 * therefore be refused by either step. Changed repairs the checksum after an edit, so that a bad
 * sum does not hide the damage under test.
 */
#include "convert/compressed.h"

#include <gtest/gtest.h>

#include <functional>

#include "convert/test_texts.h"
#include "huffman/huffman.h"
#include "textfile/text_file.h"

namespace convert {
namespace {

using textfile::BuildCompressedFile;
using textfile::BuildUncompressedFile;
using textfile::Checksum;
using textfile::kChecksumLength;
using textfile::kReservedLength;
using textfile::kSizeFieldLength;
using textfile::LayoutError;
using textfile::TextLayout;

using test_texts::kHeader;
using test_texts::kVariableData;
using test_texts::V;

// The header takes 8 bytes and the reserved word 4, so the size field starts at offset 12.
constexpr std::size_t kDataBegin = 8 + kReservedLength;  // in files built on kHeader
// The compressed data follows this two-byte field, so its format byte is at kOriginalSizeAt + 2.
constexpr std::size_t kOriginalSizeAt = kDataBegin + kSizeFieldLength;

// The original-size field is copied from the data's first two bytes, not computed from its length.
// A wrong size field in the data therefore appears in both places, and only the count of decoded
// bytes can show it.
V Compressed(const V& variable_data = kVariableData) {
  return BuildCompressedFile(kHeader, {variable_data[0], variable_data[1]},
                             huffman::Compress(variable_data));
}

// `file` with one change, its checksum set right again so that only the change is wrong.
V Changed(V file, const std::function<void(V&)>& change) {
  change(file);
  // The file must be at least kDataBegin + kChecksumLength long, or the unsigned subtractions here
  // wrap around.
  const std::size_t end = file.size() - kChecksumLength;
  const std::uint16_t sum = Checksum(Bytes(file).subspan(kDataBegin, end - kDataBegin));
  // Low byte first: a sum of 0x0312 is stored as 12 03.
  file[end] = static_cast<std::uint8_t>(sum);
  file[end + 1] = static_cast<std::uint8_t>(sum >> 8);
  return file;
}

bool Decode(const V& file, V* data, std::string* why) {
  // Emptied before either step can refuse, so bytes found after a refusal can only come from the
  // decoder.
  data->clear();
  TextLayout layout;
  LayoutError error = textfile::FindTextLayout(file, &layout);
  if (error != LayoutError::kNone) return *why = textfile::Describe(error), false;
  return DecodeCompressedText(file, layout, data, why);
}

TEST(DecodeCompressedText, GivesBackTheVariableDataAndItsFile) {
  V data;
  std::string why;
  ASSERT_TRUE(Decode(Compressed(), &data, &why)) << why;
  EXPECT_EQ(data, kVariableData);
  V original = BuildUncompressedFile(kHeader, data);
  TextLayout layout;
  ASSERT_EQ(textfile::FindTextLayout(original, &layout), LayoutError::kNone);
  // The two bytes left off the end are the checksum, which is not part of the variable data.
  EXPECT_EQ(V(original.begin() + kDataBegin, original.end() - 2), kVariableData);
}

TEST(DecodeCompressedText, RefusesEveryDamage) {
  const V good = Compressed();
  // A compressed file ends with 00, the end tag and two checksum bytes, which puts the 00 fourth
  // from the end.
  const std::size_t terminator = good.size() - 4;
  V other_size = kVariableData;
  other_size[1] = 0x0B;  // counts one byte more than there is
  struct Case {
    const char* why;
    V file;
    const char* reason;  // null: any reason
  } cases[] = {
      {"an uncompressed text", BuildUncompressedFile(kHeader, kVariableData),
       "not compressed by quorvel"},
      {"size field too small for the frame",
       BuildUncompressedFile(kHeader, V{0x00, 0x02, 0x00, 0xE0}), "does not fit"},
      {"no terminator", Changed(good, [&](V& f) { f[terminator] = 1; }), "no terminator"},
      {"another format byte", Changed(good, [](V& f) { f[kOriginalSizeAt + 2] ^= 0xF0; }),
       "not compressed by quorvel"},
      {"damaged stream", Changed(good, [](V& f) { f[kOriginalSizeAt + 3] ^= 0x5A; }), nullptr},
      {"original-size field not the decoded one",
       Changed(good, [](V& f) { f[kOriginalSizeAt + 1] ^= 1; }),
       "does not match its original-size field"},
      {"decoded size field not its length", Compressed(other_size),
       "does not match its original-size field"},
      {"wrong checksum",
       [&] {
         // Edited without Changed, which would set the checksum right again.
         V f = good;
         f.back() ^= 1;
         return f;
       }(),
       "checksum"},
  };
  for (const Case& c : cases) {
    V data = {1};
    std::string why;
    EXPECT_FALSE(Decode(c.file, &data, &why)) << c.why;
    EXPECT_FALSE(why.empty()) << c.why;
    if (c.reason != nullptr) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.why << ": " << why;
    }
    EXPECT_TRUE(data.empty()) << c.why;
  }
}

// The size field 0x0C counts the 12 bytes after it. The E0 in the middle is text, so meeting that
// value does not by itself mean the data is complete.
TEST(DecodeCompressedText, RefusesEveryPrefixOfAGoodFile) {
  const V good =
      Compressed(V{0x00, 0x0C, 0x00, 0x01, ' ', 'a', 0xE0, 'b', 0x0D, ' ', 'c', 'd', 0x00, 0xE0});
  for (std::size_t n = 0; n < good.size(); ++n) {
    // Cut short, its file-size field and checksum set to match, as a careless tool would.
    V prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Each prefix is tried as cut and again with its length and checksum repaired. Below
    // kDataBegin + 4 bytes there is too little data to repair, so the bare prefix is used both
    // times.
    for (const V& file :
         {prefix, n >= kDataBegin + 4 ? Changed(prefix,
                                                [n](V& f) {
                                                  // The four-byte file-size field starts at offset 2,
                                                  // lowest byte first: a length of 40 becomes 28 00 00
                                                  // 00.
                                                  for (std::size_t i = 0; i < 4; ++i) {
                                                    f[2 + i] =
                                                        static_cast<std::uint8_t>(n >> (8 * i));
                                                  }
                                                })
                                      : prefix}) {
      V data;
      std::string why;
      EXPECT_FALSE(Decode(file, &data, &why)) << "prefix of " << n << " bytes";
    }
  }
}

TEST(InOurFormat, KnowsOurFormatByte) {
  EXPECT_TRUE(InOurFormat(huffman::Compress(kVariableData)));
  // Even empty input yields a stream with a format byte, unlike the empty output below, which has
  // no byte to recognise.
  EXPECT_TRUE(InOurFormat(huffman::Compress(V{})));
  EXPECT_FALSE(InOurFormat(V{}));
  EXPECT_FALSE(InOurFormat(V{0x78, 0x9C}));  // a zlib stream
  EXPECT_FALSE(InOurFormat(V{0x1A}));        // version 1, no such method
}

}  // namespace
}  // namespace convert
