/*
 * Tests the layout check and the text builder on byte images made by hand, then the same code
 * together with the calculator file library. MakeFile wraps variable data in a minimal header and
 * computes its length and checksum independently of CheckLayout, and CompressedData builds the
 * other kind of data that the layout allows. The tests on the TifilesTest fixture work on real
 * files in a temporary directory and are skipped when the build has no library.
 */
#include "tests/tools/ti92_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDataOffset = 0x52;  // a one-variable TI-92 file's header length

// A TI-92 header for one variable, followed by the reserved word, `data` and its checksum, with
// the file-size field set to the true length.
Bytes MakeFile(const Bytes& data) {
  // Header bytes not set below stay zero, among them the variable's name at 0x40.
  Bytes file(kDataOffset, 0);
  const std::string signature = "**TI92**";
  std::copy(signature.begin(), signature.end(), file.begin());
  file[0x08] = 0x01;
  file[0x3A] = 0x01;                                    // one entry
  file[0x3C] = static_cast<std::uint8_t>(kDataOffset);  // its data offset
  file[0x48] = 0x0B;                                    // text
  file[0x50] = 0xA5;
  file[0x51] = 0x5A;
  file.insert(file.end(), 4, 0);
  file.insert(file.end(), data.begin(), data.end());
  // The data starts with its size field, so this sum covers the same bytes as the one in
  // CheckLayout.
  std::uint16_t sum = 0;
  for (std::uint8_t b : data) sum = static_cast<std::uint16_t>(sum + b);
  file.push_back(static_cast<std::uint8_t>(sum));
  file.push_back(static_cast<std::uint8_t>(sum >> 8));
  // Taken after the checksum is appended, because the field counts the whole file. For kText that
  // is 82 + 4 + 12 + 2 = 100 bytes, stored little-endian at 0x4C, six bytes before the data.
  const std::size_t len = file.size();
  for (int i = 0; i < 4; ++i) file[0x4C + i] = static_cast<std::uint8_t>(len >> (8 * i));
  return file;
}

// The compressed variable data: size field N + 4, original-size field, N bytes, 00, E0.
Bytes CompressedData(const Bytes& original_size, const Bytes& compressed) {
  // The 4 covers the original-size field and the closing 00 E0; the size field itself is not
  // counted, so three compressed bytes give 7.
  const std::size_t size = compressed.size() + 4;
  Bytes data = {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  data.insert(data.end(), original_size.begin(), original_size.end());
  data.insert(data.end(), compressed.begin(), compressed.end());
  data.push_back(0x00);
  data.push_back(0xE0);
  return data;
}

// " ab" / " c": a text of two lines.
const Bytes kText = {0x00, 0x0A, 0x00, 0x01, ' ', 'a', 'b', 0x0D, ' ', 'c', 0x00, 0xE0};

// CheckLayout reports only the first fault it meets, so each damaged file must still pass the
// checks that come before the one it aims at. The expected fragment of the reason proves that the
// intended check fired and not another.
TEST(CheckLayoutTest, FindsEachFault) {
  struct Case {
    Bytes file;
    const char* fault;  // a part of the reason, or nullptr for a sound file
    const char* why;
  };
  const Bytes text = MakeFile(kText);
  // Works on a copy, so every case starts from the same intact file.
  const auto changed = [&](std::function<void(Bytes&)> change) {
    Bytes file = text;
    change(file);
    return file;
  };
  // The length field is raised to 101 along with the extra byte; otherwise the file-size check
  // would fail first and the trailing byte would never be reached.
  const Bytes trailing = changed([](Bytes& f) {
    f.push_back(0);
    f[0x4C] = static_cast<std::uint8_t>(f.size());
  });
  // In the intact text the size field's low byte is at 0x57 and holds 10. With 9 the last counted
  // byte is the 00 before the end tag; with 11 the file would need 101 bytes and has 100. The
  // stored checksum is 5E 02, so flipping the last byte's low bit shifts it by 256.
  const Case cases[] = {
      {text, nullptr, "a text as the calculator stores it"},
      {MakeFile(CompressedData({0x00, 0x20}, {0x01, 0x02, 0x03})), nullptr,
       "the compressed layout, checksum 0D 01"},
      {MakeFile(CompressedData({0x01, 0xE0}, {0xE0, 0xE0, 0x00})), nullptr,
       "end tag bytes inside the compressed data and the original size"},
      {changed([](Bytes& f) { f.back() ^= 1; }), "stored checksum", "checksum off by 256"},
      {changed([](Bytes& f) { f[f.size() - 2] += 1; }), "sum to 0x025E", "checksum off by one"},
      {changed([](Bytes& f) { f[0x4C] -= 1; }), "file-size field says 99", "length short by one"},
      {changed([](Bytes& f) { f[0x4E] = 1; }), "file-size field", "high half of the length wrong"},
      {changed([](Bytes& f) { f[0x51] = 0x5B; }), "data marker", "no A5 5A before the data"},
      {changed([](Bytes& f) { f[0x3C] = 0x50; }), "data marker", "data offset misplaced"},
      {changed([](Bytes& f) { f[0x55] = 1; }), "reserved word", "reserved word not zero"},
      {changed([](Bytes& f) { f[0x57] -= 1; }), "not the end tag", "size field one short"},
      {changed([](Bytes& f) { f[0x57] += 1; }), "runs past the end", "size field one long"},
      {changed([](Bytes& f) { f[0x56] = 0, f[0x57] = 0; }), "size field is 0", "empty data"},
      {trailing, "1 bytes follow the checksum", "a byte after the checksum"},
      {Bytes(text.begin(), text.begin() + 0x3F), "too short", "a cut header"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason or offset left by an earlier case cannot satisfy the
    // checks.
    Layout layout;
    std::string why;
    const bool ok = CheckLayout(c.file, &layout, &why);
    if (c.fault == nullptr) {
      EXPECT_TRUE(ok) << c.why << ": " << why;
      EXPECT_EQ(layout.data_offset, kDataOffset) << c.why;
      EXPECT_EQ(layout.end + 2, c.file.size()) << c.why;
    } else {
      EXPECT_FALSE(ok) << c.why;
      EXPECT_NE(why.find(c.fault), std::string::npos) << c.why << ": " << why;
    }
  }
}

TEST(CheckLayoutTest, ComputesTheChecksumOfTheCompressedExample) {
  Layout layout;
  std::string why;
  ASSERT_TRUE(
      CheckLayout(MakeFile(CompressedData({0x00, 0x20}, {0x01, 0x02, 0x03})), &layout, &why))
      << why;
  // Two bytes of original size, three compressed bytes, 00 and E0. The sum below also takes in the
  // size field: 0x07 + 0x20 + 0x01 + 0x02 + 0x03 + 0xE0 = 0x010D.
  EXPECT_EQ(layout.size_field, 7);
  EXPECT_EQ(layout.computed_checksum, 0x010D);
}

TEST(BuildTextDataTest, LaysOutLines) {
  struct Case {
    std::vector<std::string> lines;
    Bytes data;  // empty when the lines must be refused
    const char* why;
  };
  const Case cases[] = {
      {{"ab", "c"}, kText, "lines led by a space, separated by 0D"},
      {{}, {0x00, 0x05, 0x00, 0x01, ' ', 0x00, 0xE0}, "no text is one empty line"},
      {{"", ""}, {0x00, 0x07, 0x00, 0x01, ' ', 0x0D, ' ', 0x00, 0xE0}, "two empty lines"},
      {{"\xE0"}, {0x00, 0x06, 0x00, 0x01, ' ', 0xE0, 0x00, 0xE0}, "an a grave is kept"},
      {{"a\rb"}, {}, "a carriage return would split the line"},
  };
  for (const Case& c : cases) {
    Bytes data;
    std::string why;
    const bool ok = BuildTextData(c.lines, &data, &why);
    // Empty data can mark a refusal because accepted data has at least seven bytes, even for no
    // lines at all.
    EXPECT_EQ(ok, !c.data.empty()) << c.why << ": " << why;
    if (ok) {
      EXPECT_EQ(data, c.data) << c.why;
    }
  }
}

TEST(BuildTextDataTest, RefusesWhatTheSizeFieldCannotCount) {
  Bytes data;
  std::string why;
  // The largest text that fits, with a size field of FF FF. One more character makes 65536, which
  // would wrap to 0 in 16 bits.
  ASSERT_TRUE(BuildTextData({std::string(65530, 'x')}, &data, &why)) << why;
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xFF);
  EXPECT_FALSE(BuildTextData({std::string(65531, 'x')}, &data, &why));
  EXPECT_NE(why.find("65536"), std::string::npos) << why;
}

// Gives each test its own directory, removed afterwards with all that the test wrote.
class TifilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, with dir_ empty.
    if (!TifilesAvailable()) GTEST_SKIP() << "built without the calculator file library";
    std::string dir = (std::filesystem::temp_directory_path() / "ti92check-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer. A failure
    // returns here, before dir_ is set, and TearDown then has nothing to remove.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const Bytes& bytes) {
    // Truncates an existing file, and the stream's destructor flushes and closes it, so the bytes
    // are on disk for the check that follows.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // A French text written by the library, with its data.
  void WriteFrench(const std::string& path, Bytes* data) {
    // A failed ASSERT only leaves this helper, not the test that called it; callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE to stop there too.
    std::vector<std::string> lines(2);
    std::string why;
    ASSERT_TRUE(Utf8ToTi92("Voilà, déjà", &lines[0], &why)) << why;
    ASSERT_TRUE(Utf8ToTi92("à la fête", &lines[1], &why)) << why;
    ASSERT_TRUE(BuildTextData(lines, data, &why)) << why;
    ASSERT_TRUE(WriteTextWithTifiles(path, "main", "voila", *data, &why)) << why;
  }

  std::filesystem::path dir_;
};

TEST_F(TifilesTest, WritesWhatItIsGivenAndReadsItBack) {
  Bytes data;
  ASSERT_NO_FATAL_FAILURE(WriteFrench(Path("voila.92t"), &data));
  const Bytes file = Read(Path("voila.92t"));
  // Signature and name as the calculator's link software writes them; from the file-size field
  // on, the layout that MakeFile builds.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "**TI92**");
  // The explicit length makes the expected string include the NUL after the name.
  EXPECT_EQ(std::string(file.begin() + 0x40, file.begin() + 0x46), std::string("voila\0", 6));
  const Bytes expected = MakeFile(data);
  ASSERT_EQ(file.size(), expected.size());
  // The comparison starts at the type byte, 0x48. The header before it is left out because
  // MakeFile writes no name there, while the library does.
  EXPECT_EQ(Bytes(file.begin() + 0x48, file.end()), Bytes(expected.begin() + 0x48, expected.end()));
  Variable var;
  std::string why;
  ASSERT_TRUE(CheckWithTifiles(Path("voila.92t"), &why, &var)) << why;
  EXPECT_EQ(var.folder, "main");
  EXPECT_EQ(var.name, "voila");
  EXPECT_EQ(var.type, 0x0B);
  EXPECT_EQ(var.type_name, "TEXT");
  EXPECT_EQ(var.data, data);
}

TEST_F(TifilesTest, RejectsAWrongChecksumThatTheLibraryOnlyWarnsAbout) {
  Bytes data;
  ASSERT_NO_FATAL_FAILURE(WriteFrench(Path("voila.92t"), &data));
  Bytes file = Read(Path("voila.92t"));
  // The low byte of the stored checksum: flipping its lowest bit changes the value by one and
  // leaves the data and the length alone.
  file[file.size() - 2] ^= 0x01;
  Write(Path("voila.92t"), file);
  Variable var;
  std::string why;
  // The library must still accept the file, or the refusal below would not show that
  // CheckWithTifiles does the comparing itself.
  ASSERT_TRUE(ReadWithTifiles(Path("voila.92t"), &var, &why)) << why;
  EXPECT_NE(var.checksum, var.stored_checksum);
  EXPECT_FALSE(CheckWithTifiles(Path("voila.92t"), &why));
  EXPECT_NE(why.find("checksum"), std::string::npos) << why;
}

TEST_F(TifilesTest, AcceptsACompressedFileUnderAnyName) {
  Bytes data;
  ASSERT_NO_FATAL_FAILURE(WriteFrench(Path("voila.92t"), &data));
  const Bytes original = Read(Path("voila.92t"));
  // The converter keeps the header, puts the compressed layout after it and patches the length.
  Bytes file(original.begin(), original.begin() + kDataOffset);
  // The packed bytes hold E0 and even 00 E0, the variable's own ending, so a reader that looked
  // for the end tag instead of using the size field would be caught.
  const Bytes packed = CompressedData({data[0], data[1]}, {0xE0, 0x5A, 0xA5, 0x00, 0xE0});
  file.insert(file.end(), 4, 0);
  file.insert(file.end(), packed.begin(), packed.end());
  std::uint16_t sum = 0;
  for (std::uint8_t b : packed) sum = static_cast<std::uint16_t>(sum + b);
  file.push_back(static_cast<std::uint8_t>(sum));
  file.push_back(static_cast<std::uint8_t>(sum >> 8));
  // One byte is enough: the original is 117 bytes long and the new file 99, so the upper three
  // bytes of the length are already zero.
  file[0x4C] = static_cast<std::uint8_t>(file.size());
  // The 12 is the reserved word 4, size field 2, original size 2, closing 00 E0 and checksum 2,
  // around 5 packed bytes.
  ASSERT_EQ(file.size(), kDataOffset + 5 + 12);
  for (const char* name : {"voila.92t", "TEXTE.TXT", "voila.bak"}) {
    Write(Path(name), file);
    Variable var;
    std::string why;
    EXPECT_TRUE(CheckWithTifiles(Path(name), &why, &var)) << name << ": " << why;
    EXPECT_EQ(var.data, packed) << name;
  }
}

TEST_F(TifilesTest, RejectsWhatTheLibraryRefuses) {
  // CheckLayout does not look at the signature, so only the library can turn this file down.
  Bytes file = MakeFile(kText);
  file[0] = 'X';  // no signature
  Write(Path("bad.92t"), file);
  std::string why;
  EXPECT_FALSE(CheckWithTifiles(Path("bad.92t"), &why));
  EXPECT_NE(why.find("library refuses"), std::string::npos) << why;
  // The reason comes from the library step, which runs before CheckWithTifiles opens the file
  // itself.
  EXPECT_FALSE(CheckWithTifiles(Path("missing.92t"), &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

TEST_F(TifilesTest, ConvertsToTheCalculatorCharacters) {
  struct Case {
    const char* utf8;
    const char* ti;     // nullptr when refused
    const char* fault;  // part of the reason when refused
  };
  // The refused cases cover two ways to fail: well-formed characters that the calculator lacks,
  // named by code point, and malformed input. In the last one, E9 opens a three-byte UTF-8
  // sequence that the string's end cuts off.
  const Case cases[] = {
      {"abc, 12", "abc, 12", nullptr},
      {"déjà à", "d\xE9j\xE0 \xE0", nullptr},
      {"fête\tß", "f\xEAte\t\xDF", nullptr},
      {"5 €", nullptr, "U+20AC"},
      {"ok \xF0\x9F\x98\x80", nullptr, "U+1F600"},
      {"caf\xE9", nullptr, "not UTF-8"},
  };
  for (const Case& c : cases) {
    std::string ti, why;
    const bool ok = Utf8ToTi92(c.utf8, &ti, &why);
    EXPECT_EQ(ok, c.ti != nullptr) << c.utf8 << ": " << why;
    if (ok) {
      EXPECT_EQ(ti, c.ti) << c.utf8;
    } else {
      EXPECT_NE(why.find(c.fault), std::string::npos) << c.utf8 << ": " << why;
    }
  }
}

}  // namespace
}  // namespace tools
