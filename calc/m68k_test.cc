// The kit on the 68000: calc-decode, cross-built with a 32-bit and a 16-bit int, whole and with
// the order-0 methods only, run under qemu-m68k on texts that quorvel compressed with the real
// compressor, compared with what quorvel was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include "huffman/bit_io.h"
#include "huffman/check.h"
#include "huffman/format.h"
#include "huffman/grammar.h"
#include "huffman/huffman.h"
#include "kit_cases.h"
#include "tests/false_positive.h"
#include "tests/scratch.h"

namespace calc_test {
namespace {

using testing_support::RunOutput;
using testing_support::Scratch;

struct Build {
  const char* name;
  const char* program;
  bool grammar;  ///< false: built with QV_ORDER0_ONLY
};

const Build kBuilds[] = {
    {"Int32", QUORVEL_M68K_DIR "/calc-decode", true},
    {"Int16", QUORVEL_M68K_DIR "/calc-decode-int16", true},
    {"Order0Int32", QUORVEL_M68K_DIR "/calc-decode-order0", false},
    {"Order0Int16", QUORVEL_M68K_DIR "/calc-decode-order0-int16", false},
};

void PrintTo(const Build& build, std::ostream* os) { *os << build.name; }

class M68k : public testing::TestWithParam<Build> {
 protected:
  RunOutput Decode(const Scratch& dir, const std::vector<std::string>& args) const {
    // The 68000 itself, not a later processor of the family: an instruction it lacks is an
    // error.
    std::vector<std::string> all = {"-cpu", "m68000", GetParam().program};
    all.insert(all.end(), args.begin(), args.end());
    return dir.Run(QUORVEL_QEMU_M68K, all);
  }
  /// What the build says of `stream`, of which the whole kit says `whole`: the order-0 kit
  /// takes a grammar method (8, 9, 2 and 3, of a known version) for a bad header.
  huffman::Error Refusal(const Bytes& stream, huffman::Error whole) const {
    const int format = stream.empty() ? 0 : stream[0] & ~0x20;  // seek points or not
    bool grammar =
        format >> 4 == 1 && huffman::IsGrammar(static_cast<huffman::Method>(format & 15));
    return grammar && !GetParam().grammar ? huffman::Error::kBadHeader : whole;
  }
};

std::vector<Named> TextsAndOddTexts() {
  std::vector<Named> texts = Texts();
  // The held-out texts too, of languages that the corpus has not.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QUORVEL_SOURCE_DIR) / "bench/heldout")) {
    if (entry.path().extension() != ".bin") continue;
    texts.push_back(
        {entry.path().filename().string(), testing_support::ReadWhole(entry.path().string())});
  }
  for (const Named& odd : Oddities()) {
    if (odd.data.size() >= 6 && odd.data.back() == 0xE0) texts.push_back(odd);
  }
  return texts;
}

// Names made with operator+ from literals, where GCC 12 warns wrongly about overlapping copies.
QUORVEL_GCC_FALSE_POSITIVE("-Wrestrict")
TEST_P(M68k, DecodesEveryTextThatQuorvelCompressed) {
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  std::vector<Named> texts = TextsAndOddTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    dir.Write("t" + std::to_string(i) + ".92t",
              testing_support::WrapVariableData("t" + std::to_string(i), texts[i].data));
  }
  RunOutput run = dir.Run(testing_support::ProgramPath("quorvel"), {"*.92t", "/b"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string in = "t" + std::to_string(i) + ".92t";
    Bytes variable = testing_support::VariableData(dir.Read(in));
    Bytes stream(variable.begin() + 4, variable.end() - 2);
    if (huffman::Error refusal = Refusal(stream, huffman::Error::kOk);
        refusal != huffman::Error::kOk) {
      RunOutput refused = Decode(dir, {in, "out"});
      EXPECT_EQ(refused.exit_code, 1) << texts[i].name;
      EXPECT_EQ(refused.err, "calc-decode: " + in + ": " + huffman::ErrorName(refusal) + "\n")
          << texts[i].name;
      continue;
    }
    // Pages of 7 bytes read as pieces of lines too, which the program puts together again.
    for (const std::vector<std::string>& how : {std::vector<std::string>{"-p", "1"},
                                                {"-l", "-p", "7"},
                                                {"-p", "4096"},
                                                {"-p", "7", "-m", std::to_string(i)},
                                                {"-p", "4096", "-m", "3"}}) {
      std::vector<std::string> args = how;
      args.push_back(in);
      args.push_back("out");
      RunOutput decoded = Decode(dir, args);
      std::string what = texts[i].name;
      for (const std::string& arg : how) what += " " + arg;
      ASSERT_EQ(decoded.exit_code, 0) << what << ": " << decoded.err;
      EXPECT_EQ(dir.Read("out"), texts[i].data) << what;
    }
  }
}
QUORVEL_GCC_FALSE_POSITIVE_END

// The order-0 methods too, which our compressor leaves for the grammar ones on most texts, and
// the others that it does not choose for a text (those of an older quorvel, without a check
// value, among them): the files are made here as quorvel lays them out.
TEST_P(M68k, DecodesEveryTextOfTheOrder0Methods) {
  Scratch dir;
  const std::vector<Named> texts = TextsAndOddTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Named& text = texts[i];
    std::vector<Named> streams = {
        {text.name, huffman::Compress(text.data, huffman::Methods::kOrder0)}};
    // The other methods on every fourth text: each of them on texts short and long.
    if (i % 4 == 0) {
      for (Named& other : calc_test::OtherMethods(text)) streams.push_back(std::move(other));
    }
    for (const Named& stream : streams) {
      Bytes variable =
          Variable(stream.data, static_cast<std::uint16_t>(text.data[0] << 8 | text.data[1]));
      dir.Write("t.92t", testing_support::WrapVariableData("t", variable));
      // Pages of one byte for the method the compressor writes; whole pages for the others.
      for (const char* page : {"1", "4096"}) {
        if (&stream != &streams[0] && page[0] == '1' && page[1] == 0) continue;
        RunOutput decoded = Decode(dir, {"-p", page, "-m", "5", "t.92t", "out"});
        ASSERT_EQ(decoded.exit_code, 0) << stream.name << ": " << decoded.err;
        EXPECT_EQ(dir.Read("out"), text.data) << stream.name << ", pages of " << page;
      }
    }
  }
}

// Past 32 KB, where a 16-bit build's offsets turn negative, up to the largest size field: each
// variable decoded or refused, never read outside.
TEST_P(M68k, DecodesOrRefusesVariablesPast32KB) {
  Scratch dir;
  for (const LargeVariable& c : LargeVariables()) {
    dir.Write("big.92t", testing_support::WrapVariableData("big", c.variable));
    Bytes stream(c.variable.begin() + 4, c.variable.end() - 2);
    huffman::Error refusal = c.refusal > QV_BAD_CHECK
                                 ? huffman::Error::kOk
                                 : Refusal(stream, static_cast<huffman::Error>(c.refusal));
    for (const char* page : {"1", "4096"}) {
      RunOutput run = Decode(dir, {"-p", page, "-m", "2", "big.92t", "out"});
      if (c.refusal == QV_OK && refusal == huffman::Error::kOk) {
        ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(dir.Read("out"), c.text) << c.name << ", pages of " << page;
        continue;
      }
      EXPECT_EQ(run.exit_code, 1) << c.name;
      std::string reason = c.refusal == QV_BAD_LAYOUT     ? "bad layout"
                           : c.refusal == QV_NOT_ORIGINAL ? "not the original"
                                                          : huffman::ErrorName(refusal);
      EXPECT_EQ(run.err, "calc-decode: big.92t: " + reason + "\n") << c.name;
    }
  }
}

TEST_P(M68k, RefusesWhatOurDecoderRefuses) {
  Scratch dir;
  for (const MalformedStream& c : MalformedStreams()) {
    dir.Write("bad.92t", testing_support::WrapVariableData("bad", Variable(c.stream, c.original)));
    RunOutput run = Decode(dir, {"-p", "7", "bad.92t", "out"});
    EXPECT_EQ(run.exit_code, 1) << c.why;
    EXPECT_EQ(run.err, std::string("calc-decode: bad.92t: ") +
                           huffman::ErrorName(Refusal(c.stream, c.KitError())) + "\n")
        << c.why;
  }
}

// A long grammar text without seek points, as an older quorvel wrote it, read in one page of
// 16 KB: the only reads of more than 4,096 bytes (a stream with seek points stops at each, 3 KB
// apart), which the 68000's grammar loop gives in rounds of 4,096, its sums brought down
// between them.
TEST_P(M68k, ReadsALongTextWithoutSeekPointsInOnePage) {
  Scratch dir;
  std::vector<Named> texts = Texts();
  const Named& text = *std::max_element(
      texts.begin(), texts.end(), [](auto& a, auto& b) { return a.data.size() < b.data.size(); });
  ASSERT_GT(text.data.size(), 3 * 16384u) << text.name;
  huffman::TextFrame frame;
  ASSERT_TRUE(huffman::FindTextFrame(text.data, &frame));
  huffman::GrammarPlan plan =
      huffman::PlanGrammar(frame, huffman::BodyOf(text.data), huffman::TheBuiltInGrammar());
  plan.check = huffman::CheckOf(text.data);
  Bytes stream(huffman::WholeBytes(plan.bits));
  huffman::BitWriter writer(stream.data());
  huffman::WriteGrammar(plan, writer);
  writer.Finish();
  ASSERT_EQ(stream[0] & huffman::kSeekFlag, 0u);
  Bytes decoded;
  ASSERT_EQ(huffman::Decompress(stream, &decoded), huffman::Error::kOk);
  ASSERT_EQ(decoded, text.data);
  dir.Write(
      "long.92t",
      testing_support::WrapVariableData(
          "long", Variable(stream, static_cast<std::uint16_t>(text.data[0] << 8 | text.data[1]))));
  RunOutput run = Decode(dir, {"-p", "16384", "long.92t", "out"});
  if (huffman::Error refusal = Refusal(stream, huffman::Error::kOk);
      refusal != huffman::Error::kOk) {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string("calc-decode: long.92t: ") + huffman::ErrorName(refusal) + "\n");
    return;
  }
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(dir.Read("out"), text.data);
}

// What the host's kit reads from a bare stream, in pages of `page` bytes or as pieces of lines
// put together again (as calc-decode does): its data, framed as calc-decode writes a text's, and
// the error that stopped it.
std::pair<qv_err, Bytes> HostRead(const Bytes& stream, unsigned page, bool lines) {
  qv_state st;
  qv_err err = qv_open_stream(&st, stream.data(), static_cast<std::uint32_t>(stream.size()));
  Bytes got;
  Bytes buf(page + 1);
  unsigned n = 1;
  while (!err && n && got.size() <= 0x10001) {
    if (!lines) {
      err = qv_read(&st, buf.data(), page, &n);
      got.insert(got.end(), buf.begin(), buf.begin() + n);
      continue;
    }
    std::fill(buf.begin(), buf.end(), 0);
    qv_line line;
    err = qv_read_line(&st, buf.data(), page, &line);
    n = line.length || line.flags;
    if (line.text == buf.data() + 1) got.push_back(line.command);
    got.insert(got.end(), line.text, line.text + line.length);
    if (line.text[line.length] == 0x0D) got.push_back(0x0D);
  }
  return {err, err || !(st.flags & QV_TEXT) ? got : Frame(st, got)};
}

// The fuzzers' inputs, bare streams of every kind and the faults they found, read by each build
// as the host's kit reads them: the 68000's own grammar loop (qv_m68k.S) against the C one.
TEST_P(M68k, ReadsTheFuzzersInputsAsTheHostKit) {
  Scratch dir;
  const std::filesystem::path corpus = QUORVEL_SOURCE_DIR "/huffman/fuzz/corpus/decode";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    Bytes stream = testing_support::ReadWhole(entry.path().string());
    dir.Write("in", stream);
    for (const auto& [page, lines] :
         {std::pair<unsigned, bool>{1, false}, {4096, false}, {7, true}, {64, true}}) {
      auto [err, data] = HostRead(stream, page, lines);
      if (data.size() > 0x10001) continue;  // past calc-decode's room: data that is no text
      std::vector<std::string> args = {"-s", "-p", std::to_string(page), "in", "out"};
      if (lines) args.insert(args.begin(), "-l");
      RunOutput run = Decode(dir, args);
      std::string what = entry.path().filename().string() +
                         (lines ? " by lines of " : " by pages of ") + std::to_string(page);
      huffman::Error refusal = Refusal(stream, static_cast<huffman::Error>(err));
      if (refusal == huffman::Error::kOk) {
        ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
        EXPECT_EQ(dir.Read("out"), data) << what;
      } else {
        EXPECT_EQ(run.exit_code, 1) << what;
        EXPECT_EQ(run.err, std::string("calc-decode: in: ") + huffman::ErrorName(refusal) + "\n")
            << what;
      }
      ++read;
    }
  }
  EXPECT_GT(read, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, M68k, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
}  // namespace calc_test
