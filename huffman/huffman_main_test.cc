// The huffman program as the converter runs it: a real child process in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"
#include "huffman/number_codes.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramPath;
using testing_support::RunOutput;
using testing_support::Scratch;

const std::string kHuffman = ProgramPath("huffman");

// The lines differ only in their number, so the text is repetitive and compresses well, and its
// size grows with `lines`. The accented letters are single bytes, not UTF-8, and each line ends in
// a bare carriage return. Each hex escape stops at the next character that is no hex digit, here a
// space and an `m`.
Bytes SomeText(std::size_t lines) {
  std::string body;
  for (std::size_t i = 0; i < lines; ++i) {
    body += " Ligne " + std::to_string(i) + " : voil\xE0 un texte de d\xE9monstration.\r";
  }
  Bytes data = testing_support::VariableData(testing_support::MakeTextFile("texte", body));
  return data;
}

TEST(HuffmanProgram, CompressesAndRestores) {
  Scratch s;
  Bytes text = SomeText(40);
  s.Write("IQFEZUSK.CPZ", text);
  RunOutput run = s.Run(kHuffman, {"IQFEZUSK.CPZ", "NJKQIAOR.huf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Bytes packed = s.Read("NJKQIAOR.huf");
  // The file must equal what the library gives in this process, so Compress has to be
  // deterministic.
  EXPECT_EQ(packed, huffman::Compress(text));
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.1f", 100.0 * packed.size() / text.size());
  EXPECT_EQ(run.out, "\nIQFEZUSK.CPZ: " + std::to_string(text.size()) + " bytes compressed to " +
                         std::to_string(packed.size()) + " bytes (" + percent + "%)\n");
  EXPECT_EQ(run.err, "");

  run = s.Run(kHuffman, {"-d", "NJKQIAOR.huf", "back"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(s.Read("back"), text);
  EXPECT_EQ(run.out, "\nNJKQIAOR.huf: " + std::to_string(packed.size()) + " bytes restored to " +
                         std::to_string(text.size()) + " bytes\n");
  // The list is in byte order, capitals before small letters. It also proves that neither run left
  // its temporary file behind.
  EXPECT_EQ(s.List(), (std::vector<std::string>{"IQFEZUSK.CPZ", "NJKQIAOR.huf", "back"}));
}

// A stream of n copies of one value, or of two values with no payload: a few bytes that state
// any length.
Bytes LengthOnly(std::uint64_t n, int values) {
  // The header is built by hand because Compress would need an input of n real bytes to state such
  // a length.
  huffman::Header h;
  h.method = huffman::Method::kTable;
  h.length = h.coded = n;
  h.lengths['z'] = 1;
  // Two codes of one bit each make a complete code (1/2 + 1/2 = 1), so each decoded byte needs a
  // payload bit and the stream has none. With one value alone, no payload is needed.
  if (values == 2) h.lengths['y'] = 1;
  h.present = values;
  // Rounded up to whole bytes: a header of 17 bits would take (17 + 7) / 8 = 3 bytes. No room is
  // left for a payload.
  Bytes out((huffman::HeaderBits(h) + 7) / 8);
  huffman::BitWriter writer(out.data());
  writer.Put(0, 0);
  huffman::WriteHeader(h, writer);
  writer.Finish();
  return out;
}

// 96 MiB from a few bytes, with an address space of 48 MiB: the output is written as it is
// decoded, never held.
TEST(HuffmanProgram, RestoresInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The feature test has an #if of its own because a preprocessor without __has_feature cannot
  // parse the call, even after a defined() check in the same condition.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
  Scratch s;
  const std::uint64_t n = std::uint64_t{96} << 20;
  Bytes stream = LengthOnly(n, 1);
  ASSERT_LT(stream.size(), 100u);
  s.Write("big", stream);
  // `ulimit -v` counts in KiB: 49152 / 1024 = 48 MiB. The argument after the command string
  // becomes `$0`, so the program's path needs no quoting inside the script. `exec` replaces the
  // shell, and the limit carries over to the program.
  RunOutput run = s.Run("/bin/sh", {"-c", "ulimit -v 49152 && exec \"$0\" -d big out", kHuffman});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Bytes out = s.Read("out");
  EXPECT_EQ(out.size(), n);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'z'), static_cast<std::ptrdiff_t>(n));
}

TEST(HuffmanProgram, FindsInAsDosDoesAndWritesOutAsTyped) {
  // IN (and OUT's folder) in any letter case; OUT's own name as typed, so that making it never
  // lists a folder that may hold thousands of texts. quorvel removes every other spelling of its
  // work files before it runs the compressor.
  Scratch s;
  Bytes text = SomeText(3);
  s.Write("IQFEZUSK.CPZ", text);
  ASSERT_EQ(mkdir(s.Path("Sub").c_str(), 0755), 0);
  s.Write("Sub/njkqiaor.huf", {'o', 'l', 'd'});
  RunOutput run = s.Run(kHuffman, {"iqfezusk.cpz", "SUB/NJKQIAOR.huf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Both spellings must exist side by side, so this test needs a file system that tells letter
  // case apart.
  EXPECT_EQ(s.List("Sub"), (std::vector<std::string>{"NJKQIAOR.huf", "njkqiaor.huf"}));
  EXPECT_EQ(s.Read("Sub/NJKQIAOR.huf"), huffman::Compress(text));
  EXPECT_EQ(s.Read("Sub/njkqiaor.huf"), (Bytes{'o', 'l', 'd'}));
}

TEST(HuffmanProgram, LeavesOthersTemporaryFilesAlone) {
  Scratch s;
  s.Write("in", SomeText(2));
  // This is the first name WriteOutput tries. CreateNew reports that it exists, and the program
  // moves on to ~HUF1.TMP, which it then renames to `out`.
  s.Write("~HUF0.TMP", {'m', 'i', 'n', 'e'});
  RunOutput run = s.Run(kHuffman, {"in", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(s.Read("~HUF0.TMP"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in", "out", "~HUF0.TMP"}));
}

TEST(HuffmanProgram, UsageOnAnyOtherCommandLine) {
  // The program's own name is not in these lists, so Run sees one argument more. `-d in` has the
  // count of a compression and is refused only because its first word is `-d`; otherwise a file
  // named `-d` would be compressed over `in`.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"in"}, {"-d", "in"}, {"in", "out", "more"}, {"-x", "in", "out"}, {"-d", "a", "b", "c"},
  };
  Scratch s;
  s.Write("in", SomeText(1));
  for (const auto& args : lines) {
    RunOutput run = s.Run(kHuffman, args);
    EXPECT_EQ(run.exit_code, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "usage: huffman IN OUT       compress IN into OUT\n"
              "       huffman -d IN OUT    restore the original of IN into OUT\n");
  }
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in"}));
}

TEST(HuffmanProgram, FailsWithoutLeavingOut) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of standard error
    const char* why;
  };
  // Where the message goes on with the file system's own text, only its start is given. The others
  // are complete, down to the newline.
  const Case cases[] = {
      {{"missing", "out"}, "huffman: cannot read missing: ", "no input"},
      {{"folder", "out"}, "huffman: cannot read folder: ", "a directory as input"},
      {{"-d", "in", "out"},
       "huffman: in: not a file that huffman wrote: the compressed data is of an unknown format "
       "version (bad version)\n",
       "a text is not a compressed stream"},
      {{"-d", "cut", "out"},
       "huffman: cut: not a file that huffman wrote: the compressed data is cut short "
       "(truncated)\n",
       "a truncated stream"},
      {{"in", "nowhere/out"}, "huffman: cannot write nowhere/out: ", "no folder for the output"},
      {{"-d", "huge", "out"},
       "huffman: huge: not a file that huffman wrote: the decompressed data would be too large "
       "(too large)\n",
       "a stated length above the largest input"},
      {{"-d", "liar", "out"},
       "huffman: liar: not a file that huffman wrote: the compressed data is cut short "
       "(truncated)\n",
       "a stated length that the stream cannot hold"},
      {{"-d", "damaged", "out"},
       "huffman: damaged: not a file that huffman wrote: the compressed data is damaged: it "
       "decodes to something else than it was made from (bad check)\n",
       "a damaged stream, found out once decoded"},
  };
  for (const Case& c : cases) {
    // Every case gets a new folder with all the inputs, so no case depends on what an earlier one
    // left.
    Scratch s;
    Bytes text = SomeText(5);
    s.Write("in", text);
    Bytes packed = huffman::Compress(text);
    // A grammar stream with a bit of its check value flipped: it decodes to the right length.
    Bytes damaged = packed;
    ASSERT_EQ(damaged[0] & 0xF, 9);
    huffman::TextFrame frame;
    ASSERT_TRUE(huffman::FindTextFrame(text, &frame));
    // Skips the first byte and the two numbers of the frame, then goes three bits into the check
    // value. Bits count from the top of each byte: bit 21 would be in byte 2, under the mask 0x80
    // >> 5 = 0x04.
    std::uint64_t bit =
        8 + huffman::NumberBits(frame.size_field, 5) + huffman::NumberBits(frame.cursor, 5) + 3;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    s.Write("damaged", damaged);
    // `damaged` was copied from `packed` above, so it keeps the byte that is dropped here.
    packed.pop_back();
    s.Write("cut", packed);
    s.Write("huge", LengthOnly(std::uint64_t{1} << 40, 1));
    // The same length as `huge`, also above the default limit, yet the expected error is the
    // truncated one: what the stream can hold has to be judged before the limit.
    s.Write("liar", LengthOnly(std::uint64_t{1} << 40, 2));
    ASSERT_EQ(mkdir(s.Path("folder").c_str(), 0755), 0);
    // Taken once all inputs exist, so that any difference after the run, a leftover temporary file
    // included, is the program's doing.
    std::vector<std::string> before = s.List();
    RunOutput run = s.Run(kHuffman, c.args);
    EXPECT_EQ(run.exit_code, 1) << c.why;
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << c.why << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.why << ": one line";
    EXPECT_EQ(run.out, "") << c.why;
    EXPECT_EQ(s.List(), before) << c.why << ": nothing written";
  }
}

TEST(HuffmanProgram, AFailedWriteLeavesNoFile) {
  Scratch s;
  // The text must be long enough that even its compressed form passes the limit set below; a
  // shorter one could fit, and the run would succeed.
  Bytes text = SomeText(400);
  s.Write("in", text);
  testing_support::RunOptions options;
  options.file_size_limit = 100;
  RunOutput run = s.Run(kHuffman, {"in", "out"}, options);
  EXPECT_EQ(run.exit_code, 1);
  const std::string message = "huffman: cannot write out: ";
  EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in"}));
}

}  // namespace
