// The viewer's core (qv_view.h) through viewer-demo, built for the host and, as
// calc_viewer_m68k_test, for the 68000 under qemu-m68k: every screen it shows, paging forward and
// back across its sparse marks and jumping, against the same texts laid out here from the same
// rules over what our decoder gives; and the words of every refusal.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "kit_cases.h"
#include "qv_view.h"
#include "tests/scratch.h"
#include "viewer_layout.h"

namespace calc_test {
namespace {

using testing_support::RunOutput;
using testing_support::Scratch;
using namespace std::string_literals;

struct Program {
  const char* name;
  std::string path;
  bool grammar;  ///< false: the kit built with QV_ORDER0_ONLY
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

std::vector<Program> Programs() {
#ifdef QUORVEL_M68K_DIR
  return {{"Int32", QUORVEL_M68K_DIR "/viewer-demo", true},
          {"Int16", QUORVEL_M68K_DIR "/viewer-demo-int16", true},
          {"Order0Int32", QUORVEL_M68K_DIR "/viewer-demo-order0", false},
          {"Order0Int16", QUORVEL_M68K_DIR "/viewer-demo-order0-int16", false}};
#else
  return {{"Host", QUORVEL_VIEWER_DEMO, true}};
#endif
}

class Viewer : public testing::TestWithParam<Program> {
 protected:
  /// Runs viewer-demo on `variable` with `args` (the keys last); its output is in `shown`.
  RunOutput Show(const Scratch& dir, const Bytes& variable, std::vector<std::string> args) {
    dir.Write("t.var", variable);
    std::string out = "out" + std::to_string(runs_++);  // the program makes its output new
    args.insert(args.end() - 1, {"t.var", out});
    RunOutput run = Launch(dir, args);
    Bytes bytes = dir.Exists(out) ? dir.Read(out) : Bytes();
    shown.assign(bytes.begin(), bytes.end());
    return run;
  }
  std::string shown;

 private:
  RunOutput Launch(const Scratch& dir, std::vector<std::string> args) const {
#ifdef QUORVEL_M68K_DIR
    args.insert(args.begin(), {"-cpu", "m68000", GetParam().path});
    return dir.Run(QUORVEL_QEMU_M68K, args);
#else
    return dir.Run(GetParam().path, args);
#endif
  }
  int runs_ = 0;
};

Bytes Body(const Bytes& text) { return Bytes(text.begin() + 4, text.end() - 2); }

std::uint16_t SizeField(const Bytes& text) {
  return static_cast<std::uint16_t>(text[0] << 8 | text[1]);
}

// Forward to the end, back to the start (across the sparse marks when there are more screens
// than marks), then jumps.
const char kKeys[] = "NBj50/100l3j100/100nbs1j1/3l65535s65535j0/7l1j50/100bbnl9b";

TEST_P(Viewer, ShowsEveryTextAsItIsLaidOut) {
  Scratch dir;
  std::vector<Named> texts = Texts();
  // The held-out texts too, of languages that the corpus has not.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QUORVEL_SOURCE_DIR) / "bench/heldout")) {
    if (entry.path().extension() != ".bin") continue;
    Bytes data = testing_support::ReadWhole(entry.path().string());
    texts.push_back({entry.path().filename().string(), data});
  }
  for (const Named& odd : Oddities()) {
    if (odd.data.size() >= 6 && odd.data[odd.data.size() - 2] == 0 && odd.data.back() == 0xE0) {
      texts.push_back(odd);
    }
  }
  for (const Named& text : texts) {
    for (huffman::Methods methods : kAllMethods) {
      Bytes stream = huffman::Compress(text.data, methods);
      if (!GetParam().grammar && huffman::IsGrammar(static_cast<huffman::Method>(stream[0] & 15)))
        continue;
      Bytes decoded;
      ASSERT_EQ(huffman::Decompress(stream, &decoded), huffman::Error::kOk);
      Bytes var = Variable(stream, SizeField(text.data));
      // A calculator's screen, a narrow one of two rows (hundreds of screens), and the widest.
      for (auto [width, height] : {std::pair{40, 14}, std::pair{13, 2}, std::pair{64, 3}}) {
        std::string what = text.name + (methods == huffman::Methods::kOrder0 ? ", order-0 " : " ") +
                           std::to_string(width) + "x" + std::to_string(height);
        RunOutput run =
            Show(dir, var, {"-w", std::to_string(width), "-h", std::to_string(height), kKeys});
        ASSERT_EQ(run.exit_code, 0) << what << ": " << run.err;
        EXPECT_EQ(shown, Expected(Body(decoded), width, height, kKeys)) << what;
      }
    }
  }
}

// The rules on small cases, written out: what the layout above must agree with.
TEST_P(Viewer, WrapsAtSpacesAndCutsLongWords) {
  struct Case {
    std::string body;
    std::string shown;
  };
  const std::string blank = "~\n";
  const Case cases[] = {
      {" abc de fghij\r\r\x0cpage\r abcdefghijkl",
       "screen 0 line 1 last\n= abc\n+de\n+fghij\n=\0\n=\x0cpage\n= abcde\n+fghij\n+kl\n"s + blank},
      {" abcde fg\r  abcd", "screen 0 line 1 last\n= abcde\n+fg\n=  abcd\n" + blank + blank +
                                blank + blank + blank + blank},
      {" abcde \r x", "screen 0 line 1 last\n= abcde\n= x\n" + blank + blank + blank + blank +
                          blank + blank + blank},
      {"", "screen 0 line 1 last\n" + blank + blank + blank + blank + blank + blank + blank +
               blank + blank},
      {" a\r", "screen 0 line 1 last\n= a\n" + blank + blank + blank + blank + blank + blank +
                   blank + blank},
  };
  Scratch dir;
  for (const Case& c : cases) {
    Bytes text = Text(c.body);
    Bytes var = Variable(huffman::Compress(text, huffman::Methods::kOrder0), SizeField(text));
    RunOutput run = Show(dir, var, {"-w", "5", "-h", "9", ""});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(shown, c.shown) << c.body;
    EXPECT_EQ(Expected(Body(text), 5, 9, ""), c.shown) << c.body;
  }
}

TEST_P(Viewer, SaysWhyItRefuses) {
  Scratch dir;
  Bytes text = Text(" a text of some length, long enough for a table of its own codes\r line 2");
  Bytes order0 = huffman::Compress(text, huffman::Methods::kOrder0);
  Bytes cut = Variable(Bytes(order0.begin(), order0.end() - 2), SizeField(text));
  // Data, not a text: its first two bytes as the original's size field.
  Bytes plain = Variable(huffman::Compress(Body(text)), SizeField(Body(text)));
  Bytes good = Variable(order0, SizeField(text));
  struct Case {
    Bytes var;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {cut, {"N"}, "This text is damaged"},
      {Variable(order0, SizeField(text) + 1), {""}, "This text is damaged"},
      {text, {""}, "Not a compressed text"},  // the text itself, not compressed
      {plain, {""}, "Not a compressed text"},
      {good, {"-w", "0", ""}, "Viewer fault: please report it"},
      {good, {"-w", "65", ""}, "Viewer fault: please report it"},
      {good, {"j1/0"}, "Viewer fault: please report it"},
  };
  for (const Case& c : cases) {
    RunOutput run = Show(dir, c.var, c.args);
    EXPECT_EQ(run.exit_code, 1) << c.said;
    EXPECT_EQ(run.err, std::string("viewer-demo: t.var: ") + c.said + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Viewer, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& info) {
                           return info.param.name;
                         });

#ifndef QUORVEL_M68K_DIR
TEST(ViewerMessage, NamesEachRefusalForTheUser) {
  const char* damaged = "This text is damaged";
  const char* not_compressed = "Not a compressed text";
  const char* fault = "Viewer fault: please report it";
  const struct {
    qv_err err;
    const char* said;
  } cases[] = {{QV_OK, "OK"},
               {QV_TRUNCATED, damaged},
               {QV_BAD_HEADER, "Not a compressed text this viewer reads"},
               {QV_BAD_VERSION, not_compressed},
               {QV_BAD_CODE_LENGTHS, damaged},
               {QV_BAD_RULES, damaged},
               {QV_BAD_STREAM, damaged},
               {QV_LENGTH_MISMATCH, damaged},
               {QV_TOO_LARGE, damaged},
               {QV_BAD_CHECK, damaged},
               {QV_BAD_LAYOUT, not_compressed},
               {QV_NOT_ORIGINAL, damaged},
               {QV_BAD_MARK, fault},
               {QV_VIEW_NO_MEMORY, "Not enough memory to show this text"},
               {QV_VIEW_MISUSE, fault},
               // Past every code (the largest value C++ lets the enumeration hold).
               {static_cast<qv_err>(15), fault}};
  for (const auto& c : cases) EXPECT_STREQ(qv_view_message(c.err), c.said) << c.err;
}

// Paged to the end of a long text, in more screens than marks: the marks cover every screen
// laid, one every 2^shift screens, the table or its pool at least half full.
TEST(ViewerMarks, CoverEveryScreenLaid) {
  for (const Named& text : Texts()) {
    if (text.name != "en_find_man.bin") continue;
    Bytes var = Variable(huffman::Compress(text.data), SizeField(text.data));
    qv_state st;
    qv_view view;
    ASSERT_EQ(qv_view_open(
                  &view, &st, var.data(), static_cast<std::uint32_t>(var.size()), 13, 2,
                  [](void*, std::uint8_t, const qv_view_row*) {}, nullptr),
              QV_OK);
    while (!view.last) ASSERT_EQ(qv_view_next(&view), QV_OK);
    ASSERT_GT(view.screen, 8 * QV_VIEW_MARKS);
    EXPECT_LT(view.screen >> view.shift, view.count);
    EXPECT_TRUE(2 * view.count >= QV_VIEW_MARKS ||
                2 * (view.used + sizeof(qv_view_mark)) >= QV_VIEW_POOL)
        << view.count << " marks in " << view.used << " bytes";
    EXPECT_LE(view.count, QV_VIEW_MARKS);
  }
}

// Every malformed text stream is refused, as damaged or as no compressed text, on opening or
// on the way to its last screen.
TEST(ViewerMessage, RefusesEveryMalformedStream) {
  for (const MalformedStream& c : MalformedStreams()) {
    Bytes var = Variable(c.stream, c.original);
    qv_state st;
    qv_view view;
    qv_err err = qv_view_open(
        &view, &st, var.data(), static_cast<std::uint32_t>(var.size()), 40, 14,
        [](void*, std::uint8_t, const qv_view_row*) {}, nullptr);
    while (!err && !view.last) err = qv_view_next(&view);
    EXPECT_NE(err, QV_OK) << c.why;
    std::string said = qv_view_message(err);
    EXPECT_TRUE(said == "This text is damaged" || said.starts_with("Not a compressed text"))
        << c.why << ": " << said;
    const unsigned method = c.stream.empty() ? 0 : c.stream[0] & 15;
    bool text_method =
        !c.stream.empty() && c.stream[0] >> 4 == 1 &&
        (method == 6 || method == 7 || method == 8 || method == 9 || method == 14 || method == 15);
    if (text_method && c.KitError() != huffman::Error::kBadHeader) {
      EXPECT_EQ(static_cast<int>(err), static_cast<int>(c.KitError())) << c.why;
    }
  }
}
#endif

}  // namespace
}  // namespace calc_test
