// The quorvel program run as a user runs it: in a folder of texts, with a stub compressor as
// HUFFMAN.EXE.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/false_positive.h"
#include "tests/scratch.h"
#include "tests/tools/ti92_check.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;
using testing_support::VariableData;

// Some tests compare the program's whole standard output with these strings, so each space and
// newline in them counts.
const std::string kBanner = "\nQUORVEL : compress texts for ZANTHREL 2.0 \n";
const std::string kHuffmanBanner = "\n***************** HUFFMAN ******************";
const std::string kThanks = "**************** Thanks Orvek  ! ***************";

// Stub compressors, each a line of shell.
const char* kCopy = "cp \"$1\" \"$2\"";
// Three fixed bytes whatever the text is, so a converted file has a known length: 90 bytes before
// the output, 3 of output and 4 after it make 97, which is CompressedLength(3).
const char* kThreeBytes = "printf '\\001\\002\\003' > \"$2\"";
// CR, LF and 1A, the DOS end-of-file byte: a copy made in text mode could change them or stop at
// them, so they show that the output is carried over as binary.
const char* kLineEnds = "printf '\\015\\012\\032' > \"$2\"";

// Each test gets a fixture of its own and so a new, empty folder, which is removed with the
// fixture. A test puts HUFFMAN.EXE there, unless its absence is the point, writes its texts, runs
// the program inside the folder and then looks at the console text and at what is left.
class QuorvelTest : public ::testing::Test {
 protected:
  // Waits for the program to end. The exit code is -1 when a signal ended it, so a test that
  // expects 1 also rules out a crash.
  RunOutput Quorvel(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return dir_.Run(testing_support::ProgramPath("quorvel"), args, options);
  }
  // The body is run by /bin/sh, with $1 the extracted text to read and $2 the output to write. The
  // name must stay in upper case, since Files leaves out exactly that spelling.
  void Compressor(const std::string& body) { dir_.WriteScript("HUFFMAN.EXE", body); }
  // This checks nothing in a build without the calculator file library, so a test needs assertions
  // of its own beside it.
  void ExpectAccepted(const std::string& name) {
    testing_support::ExpectAcceptedByLibrary(dir_.Path(name));
  }

  // Every file in the folder, but the compressor.
  std::vector<std::string> Files() {
    // The list is sorted and holds hidden entries too, so a work file left behind under any name
    // makes a comparison fail.
    std::vector<std::string> names = dir_.List();
    std::erase(names, "HUFFMAN.EXE");
    return names;
  }

  // Removed with everything in it when the test ends, whether it passed or not.
  Scratch dir_;
};

// The folder holds no compressor, so this also fixes an order: the usage text comes before the
// look for HUFFMAN.EXE. Having nothing to do is not an error.
TEST_F(QuorvelTest, NoArgumentsPrintsTheUsageTextOnly) {
  RunOutput r = Quorvel({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "\nQUORVEL 1.0 :  ( uses Orvek Brunsk's HUFFMAN )\n"
            "        Compression of 92T files for Zanthrel 2.0"
            "\n\nuse :  quorvel  [ file1 ]  [file2 ] ... [option ]"
            "\n        'files' are the .92t file(s) you wish to compress"
            "\n        Wildcards are allowed  ( ex : quorvel *.92t )"
            "\n        The old .92t files are stored as .bak"
            "\noption :"
            "\n        /b        Don't create backfile\n");
  EXPECT_EQ(r.err, "");
}

// The error follows the banner directly, with no line about reading: the compressor is looked for
// before the first file is opened, so the text keeps its bytes even under /b.
TEST_F(QuorvelTest, MissingCompressorTouchesNothing) {
  Bytes text = MakeTextFile("texte", "hello");
  dir_.Write("TEXTE.92T", text);
  RunOutput r = Quorvel({"TEXTE.92T", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "\n ERROR : Can't find HUFFMAN.EXE ! \n\a");
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"TEXTE.92T"});
  EXPECT_EQ(dir_.Read("TEXTE.92T"), text);
}

// The look ignores case and does not ask what kind of entry it found, so a folder called
// huffman.exe is enough. With /b alone there is no file to convert, and the run ends after the
// banner without starting the compressor.
TEST_F(QuorvelTest, AnyEntryNamedLikeTheCompressorPassesTheExistenceTest) {
  mkdir(dir_.Path("huffman.exe").c_str(), 0755);
  RunOutput r = Quorvel({"/b"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner);
}

// The stub prints its argument, which fixes two things: the name of the extraction it is given,
// and the order of the output. Standard output is a file here, so the program's own text has to be
// written out before the compressor starts, or the stub's line would land ahead of the banner.
TEST_F(QuorvelTest, OneConversionTranscriptAndBytes) {
  Compressor(std::string("echo; echo compressing \"$1\"; ") + kLineEnds);
  Bytes original = MakeTextFile("texte", "Bonjour");
  dir_.Write("TEXTE.92T", original);
  RunOutput r = Quorvel({"TEXTE.92T"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kBanner + "Reading TEXTE.92T..." + " Done" + "\nRunning Huffman.exe" +
                       kHuffmanBanner + "\ncompressing IQFEZUSK.CPZ\n" + kThanks +
                       "\nCreating the new .92t file ..." + " Done\n\n\n");
  // Header with the true length, reserved word, size 7, original size, the output as it was
  // (0D 0A 1A unchanged), 00 E0, checksum.
  Bytes expected(original.begin(), original.begin() + testing_support::kHeaderLength);
  // 97 fits in the lowest byte of the field. The two highest bytes are zero in the original
  // already, as that file is also short.
  std::size_t length = testing_support::CompressedLength(3);
  expected[testing_support::kFileSizeAt] = static_cast<std::uint8_t>(length);
  expected[testing_support::kFileSizeAt + 1] = 0;
  Bytes data = VariableData(original);
  // The size 00 07 has its high byte first and counts what follows it: two bytes of original size,
  // three of output and the closing 00 E0.
  Bytes tail = {0, 0, 0, 0, 0x00, 0x07, data[0], data[1], 0x0D, 0x0A, 0x1A, 0x00, 0xE0};
  std::uint16_t sum = 0;
  // The sum starts at the size field, after the four reserved bytes, and is kept to 16 bits. Here
  // 07, the original size 00 0C, then 0D, 0A, 1A and E0 add up to 292, or 0x124, stored low byte
  // first as 24 01.
  for (std::size_t i = 4; i < tail.size(); ++i) sum = static_cast<std::uint16_t>(sum + tail[i]);
  tail.push_back(static_cast<std::uint8_t>(sum));
  tail.push_back(static_cast<std::uint8_t>(sum >> 8));
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(dir_.Read("TEXTE.92T"), expected);
  ExpectAccepted("TEXTE.92T");
  EXPECT_EQ(dir_.Read("TEXTE.bak"), original);
  EXPECT_EQ(Files(), (std::vector<std::string>{"TEXTE.92T", "TEXTE.bak"}));
}

// The new file is a different file from the original, so its mode has to be set on purpose: under
// a usual umask of 022, a plain create would give 0644 where 0664 is expected. The backup has to
// show the original's mode as well.
TEST_F(QuorvelTest, TheNewFileKeepsTheOriginalsPermissions) {
  Compressor(kThreeBytes);
  dir_.Write("private.92t", MakeTextFile("p", "my own"), 0600);
  dir_.Write("shared.92t", MakeTextFile("s", "for all"), 0664);
  ASSERT_EQ(Quorvel({"private", "shared"}).exit_code, 0);
  struct stat st;
  for (auto [name, mode] : {std::pair{"private", 0600}, std::pair{"shared", 0664}}) {
    for (const char* ext : {".92t", ".bak"}) {
      ASSERT_EQ(stat(dir_.Path(std::string(name) + ext).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, static_cast<unsigned>(mode)) << name << ext;
    }
  }
}

TEST_F(QuorvelTest, OptionAnywhereDeletesEveryBackup) {
  Compressor(kThreeBytes);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/b", "a", "b"}, {"a", "/b", "b"}, {"a", "b", "/b"}}) {
    // Written again in each round, because the round before left both files converted.
    dir_.Write("a.92t", MakeTextFile("a", "one"));
    dir_.Write("b.92t", MakeTextFile("b", "two"));
    RunOutput r = Quorvel(args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.92t", "b.92t"})) << r.out;
    EXPECT_EQ(dir_.Read("a.92t").size(), testing_support::CompressedLength(3));
    ExpectAccepted("a.92t");
    ExpectAccepted("b.92t");
  }
}

// Two near misses: a path with /b inside it, and the option in upper case. The backup in sub shows
// that neither was taken for the option, and the exit code is 1 although the first file was
// converted.
TEST_F(QuorvelTest, OnlyTheExactOptionIsTheOption) {
  Compressor(kThreeBytes);
  mkdir(dir_.Path("sub").c_str(), 0755);
  dir_.Write("sub/book.92t", MakeTextFile("book", "a path holding /b"));
  RunOutput r = Quorvel({"sub/book.92t", "/B"});
  EXPECT_EQ(r.exit_code, 1) << "/B is a file name, and there is no /B.92t";
  EXPECT_NE(r.out.find("\n ERROR : Can't read /B.92t \n\a"), std::string::npos);
  EXPECT_EQ(dir_.List("sub"), (std::vector<std::string>{"book.92t", "book.bak"}));
}

// The argument differs from the disk in case, uses a backslash and has no extension. Messages show
// it as typed, with .92t added; the files keep the spelling on the disk, and the backup takes the
// stem from there with .bak in lower case.
TEST_F(QuorvelTest, NamesResolveIgnoringCaseAndKeepTheirSpelling) {
  Compressor(kThreeBytes);
  mkdir(dir_.Path("sub").c_str(), 0755);
  Bytes original = MakeTextFile("texte", "hello");
  dir_.Write("sub/TEXTE.92T", original);
  RunOutput r = Quorvel({"SUB\\texte"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Reading SUB\\texte.92t..."), std::string::npos) << r.out;
  EXPECT_EQ(dir_.List("sub"), (std::vector<std::string>{"TEXTE.92T", "TEXTE.bak"}));
  EXPECT_EQ(dir_.Read("sub/TEXTE.bak"), original);
  ExpectAccepted("sub/TEXTE.92T");
}

// The stub copies its input, so the converted file shows just what was extracted. An extraction
// that ended at the first E0 would stop in the size field itself, and one that skipped that field
// would stop after "Voil".
TEST_F(QuorvelTest, TextsContainingTheEndTagByteComeThroughWhole) {
  Compressor(kCopy);
  // "à" is E0 in the calculator's character set, and a size of 224 has E0 as its low byte.
  Bytes text = {'V', 'o', 'i', 'l', 0xE0, ' ', 0xE0, '\n'};
  QUORVEL_GCC_FALSE_POSITIVE("-Warray-bounds")
  text.resize(218, 'x');  // with the line end's command character: a size of 224
  QUORVEL_GCC_FALSE_POSITIVE_END
  Bytes original = MakeTextFile("fr", text);
  // Guards the premise of the test. The size counts 2 cursor bytes, 1 command character, 218 bytes
  // of text, 1 more for the line end and the closing 00 E0: 224, or 0xE0.
  ASSERT_EQ(original[testing_support::kSizeFieldAt + 1], 0xE0);
  dir_.Write("fr.92t", original);
  RunOutput r = Quorvel({"fr"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  Bytes converted = dir_.Read("fr.92t");
  Bytes data = VariableData(original);
  // The copied compressor output is the whole variable data, after the two size fields.
  ASSERT_EQ(converted.size(), testing_support::CompressedLength(data.size()));
  // The output lies between the first 0x5A bytes and the last four, which are 00 E0 and the
  // checksum.
  EXPECT_EQ(Bytes(converted.begin() + 0x5A, converted.end() - 4), data);
  ExpectAccepted("fr.92t");
}

// The new file is 65500 + 94 = 65594 bytes long, or 0x1003A, so a length kept in 16 bits would be
// recorded as 0x003A. The size field inside still fits: 65500 bytes of output and 4 around them
// make 65504.
TEST_F(QuorvelTest, FullLengthIsRecordedPast64K) {
  Compressor("head -c 65500 /dev/zero > \"$2\"");
  dir_.Write("big.92t", MakeTextFile("big", std::string(60000, 'a')));
  RunOutput r = Quorvel({"big"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  Bytes converted = dir_.Read("big.92t");
  ASSERT_EQ(converted.size(), testing_support::CompressedLength(65500));
  std::uint32_t recorded = converted[testing_support::kFileSizeAt] |
                           converted[testing_support::kFileSizeAt + 1] << 8 |
                           converted[testing_support::kFileSizeAt + 2] << 16 |
                           converted[testing_support::kFileSizeAt + 3] << 24;
  EXPECT_EQ(recorded, converted.size());
  ExpectAccepted("big.92t");
}

// The file holds 23110 bytes of text, 7 around them in the variable data and 88 of header and
// checksum: 23205, or 0x5AA5. Stored low byte first, that length reads A5 5A, the same bytes as
// the data marker, and it comes before the real one.
TEST_F(QuorvelTest, MarkerInsideTheFileSizeFieldIsNotTheHeaderEnd) {
  Compressor(kThreeBytes);
  Bytes original = MakeTextFile("t", std::string(23110, 'a'));
  ASSERT_EQ(original.size(), 0x5AA5u);
  dir_.Write("t.92t", original);
  RunOutput r = Quorvel({"t"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  Bytes converted = dir_.Read("t.92t");
  ASSERT_EQ(converted.size(), testing_support::CompressedLength(3));
  EXPECT_EQ(Bytes(converted.begin(), converted.begin() + testing_support::kFileSizeAt),
            Bytes(original.begin(), original.begin() + testing_support::kFileSizeAt));
  ExpectAccepted("t.92t");
}

// Each of these refuses the file: one message naming it, the original byte for byte, no work
// file, no backup; and the next argument is still converted.
struct Refusal {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and must differ from the others in the suite.
  const char* name;
  Bytes file;
  const char* message;  // part of the console text
};

// GoogleTest finds this by the argument's type and prints the short name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public QuorvelTest, public ::testing::WithParamInterface<Refusal> {};

// The bad file comes first, so its refusal must not end the run, and the good one after it must
// not turn the exit code back to 0. With /b the good file leaves no backup, so any third name in
// the folder would belong to the refused one.
TEST_P(BadFileTest, IsLeftAsItWasAndTheNextFileConverted) {
  const Refusal& c = GetParam();
  Compressor(kThreeBytes);
  dir_.Write("bad.92t", c.file);
  dir_.Write("good.92t", MakeTextFile("good", "fine"));
  RunOutput r = Quorvel({"bad", "good", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\n ERROR : bad.92t : " + std::string(c.message)), std::string::npos)
      << r.out;
  EXPECT_EQ(dir_.Read("bad.92t"), c.file);
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.92t", "good.92t"}));
  EXPECT_EQ(dir_.Read("good.92t").size(), testing_support::CompressedLength(3))
      << "the next file was converted";
  ExpectAccepted("good.92t");
}

Bytes Truncated(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// 104 bytes long: 9 of text, 7 around them in the variable data and 88 of header and checksum. The
// edits below count on the length fitting in one byte.
const Bytes kGoodText = MakeTextFile("bad", "some text");

Bytes WithoutEndTag(Bytes b) {
  // The last three bytes are the end tag and the checksum. The checksum is not made to match
  // again, so the expected message also shows that the tag is looked at before the sum.
  b[b.size() - 3] = 'x';
  return b;
}

// `b` with byte `at` set to `value` and the checksum made to match again, so that only the
// change is wrong.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  std::uint16_t sum = 0;
  // Starts at the size field and stops before the checksum. A changed byte that lies ahead of the
  // size field, such as one in the reserved word, leaves the sum as it was.
  for (std::size_t i = testing_support::kSizeFieldAt; i < b.size() - 2; ++i)
    sum = static_cast<std::uint16_t>(sum + b[i]);
  b[b.size() - 2] = static_cast<std::uint8_t>(sum);
  b[b.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
  return b;
}

// Fields that lie: the text as the calculator file library reads it would differ from what a
// conversion keeps.
const Bytes kWithE0 = MakeTextFile("bad", "d\xE9j\xE0 vu");
// Adds one zero byte and puts the new length, 105, in the file-size field, so that only the extra
// byte is wrong. Setting the lowest byte is enough as long as the length stays under 256.
Bytes Appended(Bytes b) {
  b.push_back(0);
  b[testing_support::kFileSizeAt] = static_cast<std::uint8_t>(b.size());
  return b;
}

// The middle cases break one field at a time. For instance, a 1 in the second byte of the
// file-size field makes it read 104 + 256 = 360 for a file of 104 bytes.
INSTANTIATE_TEST_SUITE_P(
    Layout, BadFileTest,
    ::testing::Values(
        Refusal{"empty", {}, "no data marker"}, Refusal{"only_a5", {0xA5}, "no data marker"},
        Refusal{"no_marker", Bytes(100, 'x'), "no data marker"},
        Refusal{"marker_too_early",
                {1, 0xA5, 0x5A, 0, 0, 0, 0, 0, 1, 0xE0},
                "data marker too close to the start"},
        Refusal{"marker_at_end", Truncated(kGoodText, testing_support::kHeaderLength),
                "the file ends before the end of its text"},
        Refusal{"truncated", Truncated(kGoodText, kGoodText.size() - 3),
                "the file ends before the end of its text"},
        Refusal{"no_end_tag", WithoutEndTag(kGoodText), "no end tag (E0)"},
        Refusal{"size_field_at_an_inner_end_tag",
                With(kWithE0, testing_support::kSizeFieldAt + 1,
                     static_cast<std::uint8_t>(kWithE0[testing_support::kSizeFieldAt + 1] - 4)),
                "bytes follow its checksum"},
        Refusal{"bytes_after_the_checksum", Appended(kGoodText), "bytes follow its checksum"},
        Refusal{"wrong_checksum",
                [] {
                  // The text stays good and one bit of the stored sum is turned over, so the two
                  // cannot agree.
                  Bytes b = kGoodText;
                  b.back() ^= 1;
                  return b;
                }(),
                "its checksum does not match its text"},
        Refusal{"reserved_word_not_zero", With(kGoodText, testing_support::kHeaderLength + 1, 1),
                "its reserved word is not zero"},
        Refusal{"file_size_field_not_the_length",
                With(kGoodText, testing_support::kFileSizeAt + 1, 1),
                "its file-size field does not hold its length"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A compressor that fails in any way: the file is left as it was, and nothing else remains.
struct CompressorFault {
  const char* name;
  // Shell text placed after the line that sets REAL_HUFFMAN, so it can call the project's own
  // compressor to make a real stream and then spoil it.
  const char* compressor;
  // The console text right after the file's name and colon.
  const char* message;
};

void PrintTo(const CompressorFault& c, std::ostream* os) { *os << c.name; }

class CompressorFaultTest : public QuorvelTest,
                            public ::testing::WithParamInterface<CompressorFault> {};

// Uses /b so that a backup left behind cannot pass for a wanted one: the text must be the only
// file besides the compressor, with its old bytes.
TEST_P(CompressorFaultTest, LeavesTheFileAsItWas) {
  const CompressorFault& c = GetParam();
  Compressor("REAL_HUFFMAN='" + testing_support::ProgramPath("huffman") + "'\n" + c.compressor);
  dir_.Write("texte.92t", kGoodText);
  RunOutput r = Quorvel({"texte", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\n ERROR : texte.92t : " + std::string(c.message)), std::string::npos)
      << r.out;
  EXPECT_EQ(dir_.Read("texte.92t"), kGoodText);
  EXPECT_EQ(Files(), std::vector<std::string>{"texte.92t"});
}

// A status and a signal are reported apart, so two of the stubs kill their own shell ($$) instead
// of exiting. The size limit is met by one byte too many: 65532 bytes of output, 2 of original
// size and the closing 00 E0 make 65536, and a 16-bit size field ends at 65535. The last stub
// removes its own input file, since the test allows no other name in the folder.
INSTANTIATE_TEST_SUITE_P(
    Faults, CompressorFaultTest,
    ::testing::Values(
        CompressorFault{"exit_status", "exit 3",
                        "the compressor failed (./HUFFMAN.EXE ended with status 3)"},
        CompressorFault{"killed", "kill -9 $$",
                        "the compressor failed (./HUFFMAN.EXE was ended by signal 9)"},
        CompressorFault{"no_output", "exit 0", "the compressor wrote no NJKQIAOR.huf"},
        CompressorFault{"output_too_large", "head -c 65532 /dev/zero > \"$2\"",
                        "the compressed text is larger than a text can hold"},
        CompressorFault{"huge_output", "head -c 300000000 /dev/zero > \"$2\"",
                        "the compressed text is larger than a text can hold"},
        CompressorFault{"crashes", "kill -SEGV $$",
                        "the compressor failed (./HUFFMAN.EXE was ended by signal 11)"},
        CompressorFault{"empty_output", ": > \"$2\"",
                        "the compressor wrote an empty NJKQIAOR.huf ; file left as it was"},
        // Our own format where it cannot be right: cut short, or another text's.
        CompressorFault{
            "cut_short", "\"$REAL_HUFFMAN\" \"$1\" \"$2\" && truncate -s -1 \"$2\"",
            "the compressor's output does not give the text back ; file left as it was"},
        CompressorFault{
            "another_text",
            "printf '\\000\\003\\000\\001 \\340' > o.$$ && \"$REAL_HUFFMAN\" o.$$ \"$2\"; "
            "rm o.$$",
            "the compressor's output does not give the text back ; file left as it was"}),
    [](const ::testing::TestParamInfo<CompressorFault>& info) {
      return std::string(info.param.name);
    });

// The file exists, so the look for the compressor succeeds, but mode 0644 has no execute bit and
// starting it fails, for root too. The error therefore comes from the attempt to run it and is
// reported for the text being converted.
TEST_F(QuorvelTest, CompressorThatCannotRunIsReported) {
  dir_.WriteText("HUFFMAN.EXE", "not a program", 0644);
  Bytes original = MakeTextFile("texte", "hello");
  dir_.Write("texte.92t", original);
  RunOutput r = Quorvel({"texte"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("the compressor failed (run(huffman): no such program"), std::string::npos)
      << r.out;
  EXPECT_EQ(dir_.Read("texte.92t"), original);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "texte.92t"}));
}

// The stub succeeds without making its output, so a leftover still in place would be taken for it.
// The stale output differs in case from the name the program uses, and has to be found and removed
// all the same. The stub's copy of its input shows that none of the 5000 old bytes remain in the
// extraction.
TEST_F(QuorvelTest, StaleWorkFilesAreNeverTakenForFreshOutput) {
  // A compressor that writes nothing, with the leftovers of an interrupted run around it.
  Compressor("cp \"$1\" copy-of-extraction");
  dir_.WriteText("IQFEZUSK.CPZ", std::string(5000, 'z'));
  dir_.WriteText("njkqiaor.HUF", "stale output");
  Bytes original = MakeTextFile("texte", "hello");
  dir_.Write("texte.92t", original);
  RunOutput r = Quorvel({"texte"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("wrote no NJKQIAOR.huf"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.Read("copy-of-extraction"), VariableData(original)) << "extraction made afresh";
  EXPECT_EQ(dir_.Read("texte.92t"), original);
  EXPECT_EQ(Files(), (std::vector<std::string>{"copy-of-extraction", "texte.92t"}));
}

// The taken name differs in case from the one wanted and still counts. With /b no backup is kept
// at the end, yet the file is refused: going on could cost the user the older backup.
TEST_F(QuorvelTest, TakenBackupNameIsRefusedAndTheOldBackupKept) {
  Compressor(kThreeBytes);
  Bytes original = MakeTextFile("texte", "new text");
  dir_.Write("TEXTE.92T", original);
  dir_.WriteText("texte.BAK", "an older backup");
  RunOutput r = Quorvel({"TEXTE.92T", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("backup name TEXTE.bak is taken ; file left as it was"), std::string::npos)
      << r.out;
  EXPECT_EQ(dir_.Read("TEXTE.92T"), original);
  EXPECT_EQ(dir_.Read("texte.BAK"),
            Bytes({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'b', 'a', 'c', 'k', 'u', 'p'}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"TEXTE.92T", "texte.BAK"}));
}

// A backup that holds the text itself, byte for byte, is a second copy of it: a rename by hard
// link (where the system cannot refuse a taken name) that was stopped before it dropped the old
// name leaves the text under both names. The run goes on over it; a copy or a second link alike.
TEST_F(QuorvelTest, ABackupThatHoldsTheTextItselfIsASecondCopy) {
  Compressor(kThreeBytes);
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a second link" : "a copy");
    Bytes original = MakeTextFile("texte", "the text");
    dir_.Write("texte.92t", original);
    if (linked) {
      // Both names now lead to one file, so the backup keeps the original only if the conversion
      // makes a new file and does not write into the old one.
      ASSERT_EQ(link(dir_.Path("texte.92t").c_str(), dir_.Path("texte.bak").c_str()), 0);
    } else {
      dir_.Write("texte.bak", original);
    }
    RunOutput r = Quorvel({"texte"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(dir_.Read("texte.bak"), original);
    EXPECT_NE(dir_.Read("texte.92t"), original);
    EXPECT_EQ(Files(), (std::vector<std::string>{"texte.92t", "texte.bak"}));
    // Both names must go before the next round, since link fails when the new name exists.
    unlink(dir_.Path("texte.92t").c_str());
    unlink(dir_.Path("texte.bak").c_str());
  }
}

// The extraction and the copied output are 2007 bytes each and the limit is 2012, while the new
// file needs 2007 + 94 = 2101. The write thus fails at the last step, after the compressor has
// succeeded, and the original must still be in place then.
TEST_F(QuorvelTest, WriteFailureOfTheNewFileKeepsTheOriginal) {
  Compressor(kCopy);
  Bytes original = MakeTextFile("texte", std::string(2000, 'q'));
  dir_.Write("texte.92t", original);
  // Room for the extraction and the output, not for the new file around them.
  RunOptions options;
  options.file_size_limit = VariableData(original).size() + 5;
  RunOutput r = Quorvel({"texte", "/b"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("can't write the new file"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.Read("texte.92t"), original);
  EXPECT_EQ(Files(), std::vector<std::string>{"texte.92t"});
}

// The limit is met from both sides: 128 is too long by itself, 124 becomes 128 with .92t, and 123
// becomes 127 and passes. The last one fails only later, because no such file exists.
TEST_F(QuorvelTest, NamesThatDoNotFitAreRefused) {
  Compressor(kThreeBytes);
  RunOutput r = Quorvel({std::string(128, 'n'), std::string(124, 'm'), std::string(123, 'k')});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Name too long (more than 127 characters) : nnn"), std::string::npos);
  EXPECT_NE(r.out.find("Name too long (more than 127 characters with .92t) : mmm"),
            std::string::npos);
  EXPECT_NE(r.out.find("Can't read " + std::string(123, 'k') + ".92t"), std::string::npos)
      << "123 characters plus .92t fit";
}

// The name is found in the folder, but it belongs to a directory; the message is the same as for a
// file that is missing.
TEST_F(QuorvelTest, ADirectoryCannotBeRead) {
  Compressor(kThreeBytes);
  mkdir(dir_.Path("folder.92t").c_str(), 0755);
  RunOutput r = Quorvel({"folder"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kBanner + "\n ERROR : Can't read folder.92t \n\a");
}

// The real compressor makes its output new and refuses one that exists: the leftover of an
// interrupted run goes before it runs.
TEST_F(QuorvelTest, TheRealCompressorRunsOverALeftoverOutput) {
  testing_support::UseRealCompressor(dir_);
  dir_.WriteText("NJKQIAOR.huf", "the output of a killed run");
  const Bytes original = MakeTextFile("texte", "hello, world");
  dir_.Write("texte.92t", original);
  RunOutput r = Quorvel({"texte", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(testing_support::IsCompressedFormOf(dir_.Read("texte.92t"), original));
  EXPECT_EQ(Files(), (std::vector<std::string>{"texte.92t"}));
}

// The extraction and the stub's own redirection would both write through a link and destroy the
// file it points to. Both links must therefore be gone before the compressor starts, including the
// one spelled in another case.
TEST_F(QuorvelTest, WorkFileLinksAreRemovedNotFollowed) {
  Compressor(kThreeBytes);
  dir_.WriteText("victim", "keep me");
  ASSERT_EQ(symlink("victim", dir_.Path("IQFEZUSK.CPZ").c_str()), 0);
  ASSERT_EQ(symlink("victim", dir_.Path("njkqiaor.huf").c_str()), 0);
  dir_.Write("texte.92t", MakeTextFile("texte", "hello"));
  RunOutput r = Quorvel({"texte", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(dir_.Read("victim"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"texte.92t", "victim"}));
}

// One run converts all three samples. The library is the main check here, so the test is skipped
// without it and does not pass on the exit code alone.
TEST_F(QuorvelTest, ConvertedSamplesAreAcceptedByTheLibrary) {
  if (!tools::TifilesAvailable()) GTEST_SKIP() << "built without the calculator file library";
  Compressor(kCopy);
  std::vector<std::string> args;
  for (const char* name : {"english.92t", "voila.92t", "notes.92t"}) {
    dir_.Write(name, testing_support::SourceFile(std::string("samples/") + name));
    args.push_back(name);
  }
  RunOutput r = Quorvel(args);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const std::string& name : args) {
    std::string why;
    tools::Variable var;
    EXPECT_TRUE(tools::CheckWithTifiles(dir_.Path(name), &why, &var)) << name << ": " << why;
    EXPECT_EQ(var.type, 0x0B) << name;
  }
}

}  // namespace
