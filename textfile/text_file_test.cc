/*
 * Builds files and checks them in two ways: byte by byte at fixed offsets, and by reading them
 * back through FindTextLayout, so that writer and reader are held to the same format.
 */
#include "textfile/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "textfile/layout.h"

namespace textfile {
namespace {

using V = std::vector<std::uint8_t>;

// The size 0x000A counts the ten bytes after it. The first E0 is a character of the text, so a
// reader that stopped there would lose the end.
const V kData = {0x00, 0x0A, 0x00, 0x01, ' ', 'v', 'o', 'i', 'l', 0xE0, 0x00, 0xE0};

std::string Field(const V& file, std::size_t at, std::size_t length) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + length));
}

TEST(BuildTextFile, WritesTheStandardHeaderThatTheLayoutReads) {
  const V file = BuildTextFile(Model::kTi92, "main", "notes", "a comment", kData);
  TextLayout layout;
  ASSERT_EQ(FindTextLayout(file, &layout), LayoutError::kNone);
  EXPECT_EQ(layout.header_end, kStandardDataOffset);
  const Bytes data = VariableData(file, layout);
  EXPECT_EQ(V(data.begin(), data.end()), kData);
  // The explicit lengths keep the zero bytes, which a plain C string would end at.
  EXPECT_EQ(Field(file, 0, 10), std::string("**TI92**\x01\x00", 10));
  EXPECT_EQ(Field(file, 0x0A, 8), std::string("main\0\0\0\0", 8));
  EXPECT_EQ(Field(file, 0x12, 40), "a comment" + std::string(31, '\0'));
  EXPECT_EQ(Field(file, 0x40, 8), std::string("notes\0\0\0", 8));
  EXPECT_EQ(file[0x48], kTextType);
  EXPECT_EQ(ReadLittleEndian(file, FileSizeFieldAt(kStandardDataOffset), 4), file.size());
}

TEST(BuildTextFile, EachModelHasItsSignatureAndTheSameRest) {
  struct Case {
    Model model;
    const char* signature;
    const char* extension;
    const char* name;
  } cases[] = {
      {Model::kTi92, "**TI92**", ".92t", "ti92"},
      {Model::kTi89, "**TI89**", ".89t", "ti89"},
      {Model::kTi92Plus, "**TI92P*", ".9xt", "ti92p"},
      {Model::kV200, "**TI92P*", ".v2t", "v200"},
  };
  const V ti92 = BuildTextFile(Model::kTi92, "main", "notes", "", kData);
  for (const Case& c : cases) {
    const V file = BuildTextFile(c.model, "main", "notes", "", kData);
    EXPECT_EQ(Field(file, 0, 8), c.signature) << c.name;
    // The signatures are all eight bytes long and outside the checksum, so the files must agree
    // from byte 8 on, checksum and size included. The four-iterator form also compares the
    // lengths.
    EXPECT_TRUE(std::equal(file.begin() + 8, file.end(), ti92.begin() + 8, ti92.end())) << c.name;
    EXPECT_EQ(TextExtension(c.model), c.extension);
    EXPECT_EQ(ModelName(c.model), c.name);
    EXPECT_EQ(ModelNamed(c.name), c.model);
  }
  EXPECT_EQ(ModelNamed("ti83"), std::nullopt);
  EXPECT_EQ(ModelNamed("TI89"), std::nullopt) << "mktext lower-cases what it is given";
}

TEST(BuildUncompressedFile, SetsTheWholeFileSizeAndTheChecksum) {
  // The shortest kind of header used here: two bytes, the file-size field and the marker. The 0x99
  // filler shows up any byte of the field left unwritten: the file is 8 + 4 + 12 + 2 = 26 bytes,
  // so the field must become 1A 00 00 00.
  const V header = {'*', '*', 0x99, 0x99, 0x99, 0x99, 0xA5, 0x5A};
  const V file = BuildUncompressedFile(header, kData);
  const V expected_tail = {0xA5, 0x03};  // 0x03A5: the sum of kData, low byte first
  EXPECT_EQ(V(file.end() - 2, file.end()), expected_tail);
  EXPECT_EQ(ReadLittleEndian(file, 2, 4), file.size()) << "all four bytes of the field";
  EXPECT_EQ(V(file.begin() + 8, file.begin() + 12), V(4, 0)) << "the reserved word";
  TextLayout layout;
  // At 26 bytes the file is too short for a standard header, so the layout has to come from the
  // marker scan.
  EXPECT_EQ(FindTextLayout(file, &layout), LayoutError::kNone);
}

}  // namespace
}  // namespace textfile
