// One run over 2,000 texts, as a user with a big folder would make it: mixed letter cases, a
// subdirectory pattern typed for DOS, names near the length limit, the real compressor; every
// text checked afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/compressed.h"
#include "tests/scratch.h"
#include "textfile/layout.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOutput;
using testing_support::Scratch;

TEST(LoadTest, TwoThousandTextsInOneRun) {
  Scratch dir;
  ASSERT_EQ(
      symlink(testing_support::ProgramPath("huffman").c_str(), dir.Path("HUFFMAN.EXE").c_str()), 0);
  ASSERT_EQ(mkdir(dir.Path("Sub").c_str(), 0755), 0);
  std::vector<std::pair<std::string, Bytes>> texts;
  const char* const kCases[] = {"text%04d.92t", "TEXT%04d.92T", "Text%04d.92t"};
  for (int i = 0; i < 2000; ++i) {
    char name[160];
    if (i % 4 == 3) {
      // In the subdirectory, found through "SUB\*.92T".
      std::snprintf(name, sizeof name, "Sub/n%04d.92T", i);
    } else if (i % 10 == 0) {
      // 127 characters with the directory prefix typed: the longest name that fits.
      std::snprintf(name, sizeof name, "%s%04d.92t", std::string(119, 'L').c_str(), i);
    } else {
      std::snprintf(name, sizeof name, kCases[i % 3], i);
    }
    std::string text = "Text number " + std::to_string(i) + "\n" +
                       std::string(static_cast<std::size_t>(50 + i % 700), 'a' + i % 26) +
                       "\nVoil\xE0 la fin.";
    texts.emplace_back(name, MakeTextFile("t", text));
    dir.Write(name, texts.back().second);
  }
  RunOutput r = dir.Run(testing_support::ProgramPath("quorvel"), {"*.92t", "SUB\\*.92T", "/b"});
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 3000);
  std::size_t reads = 0;
  for (std::size_t at = r.out.find("Reading "); at != std::string::npos;
       at = r.out.find("Reading ", at + 1)) {
    ++reads;
  }
  EXPECT_EQ(reads, texts.size());
  int checked = 0;
  for (const auto& [name, original] : texts) {
    Bytes now = dir.Read(name);
    textfile::TextLayout layout;
    ASSERT_EQ(textfile::FindTextLayout(now, &layout), textfile::LayoutError::kNone) << name;
    std::vector<std::uint8_t> data;
    std::string why;
    ASSERT_TRUE(convert::DecodeCompressedText(now, layout, &data, &why)) << name << ": " << why;
    EXPECT_EQ(data, testing_support::VariableData(original)) << name;
    if (++checked % 50 == 0) testing_support::ExpectAcceptedByLibrary(dir.Path(name));
  }
  EXPECT_EQ(dir.List().size(), 2000u - 500u + 2u) << "texts, Sub and HUFFMAN.EXE: no work file";
  EXPECT_EQ(dir.List("Sub").size(), 500u);
}

}  // namespace
