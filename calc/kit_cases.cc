#include "kit_cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "huffman/format.h"
#include "huffman/reference_decoder.h"
#include "huffman/text_frame.h"
#include "huffman/text_model.h"

namespace calc_test {
namespace {

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

using huffman::FromBits;
using huffman::TokenBits;

}  // namespace

namespace {

// A calculator text's data around `body` (its frame's body size of it), as the converter hands
// it over.
Bytes Framed(huffman::TextFrame frame, std::span<const std::uint8_t> body) {
  Bytes data(frame.DataSize());
  body = body.first(std::min(body.size(), frame.BodySize()));
  std::copy(body.begin(), body.end(), data.begin() + huffman::kFrameHead);
  huffman::WriteFrame(frame, data.data());
  return data;
}

}  // namespace

Bytes Text(const std::string& body) {
  return Framed({static_cast<std::uint16_t>(body.size() + huffman::kMinSizeField), 1},
                {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
}

Bytes Frame(const qv_state& st, const Bytes& lines) {
  return Framed({st.size_field, st.cursor}, lines);
}

std::vector<Named> Streams() {
  std::vector<Named> inputs = Texts();
  for (Named& odd : Oddities()) inputs.push_back(odd);
  std::vector<Named> streams;
  for (const Named& input : inputs) {
    for (huffman::Methods methods : kAllMethods) {
      streams.push_back({input.name + (methods == huffman::Methods::kOrder0 ? ", order-0" : ""),
                         huffman::Compress(input.data, methods)});
    }
  }
  return streams;
}

Bytes Variable(const Bytes& stream, std::uint16_t original_size) {
  std::size_t size = stream.size() + 4;
  Bytes var(stream.size() + 6);
  var[0] = static_cast<std::uint8_t>(size >> 8);
  var[1] = static_cast<std::uint8_t>(size);
  var[2] = static_cast<std::uint8_t>(original_size >> 8);
  var[3] = static_cast<std::uint8_t>(original_size);
  std::copy(stream.begin(), stream.end(), var.begin() + 4);
  var[stream.size() + 5] = 0xE0;
  return var;
}

std::vector<Named> Texts() {
  std::vector<Named> texts;
  const std::filesystem::path source = QUORVEL_SOURCE_DIR;
  for (const auto& entry : std::filesystem::directory_iterator(source / "bench/corpus")) {
    if (entry.path().extension() != ".bin") continue;
    texts.push_back({entry.path().filename().string(), ReadFile(entry.path())});
  }
  for (const auto& entry : std::filesystem::directory_iterator(source / "samples")) {
    if (entry.path().extension() != ".92t") continue;
    Bytes file = ReadFile(entry.path());
    // The variable data of a sample: after the 82-byte header and the reserved word.
    std::size_t at = 86;
    std::size_t size = std::size_t{file.at(at)} << 8 | file.at(at + 1);
    texts.push_back(
        {entry.path().filename().string(), Bytes(file.begin() + at, file.begin() + at + size + 2)});
  }
  std::sort(texts.begin(), texts.end(),
            [](const Named& a, const Named& b) { return a.name < b.name; });
  return texts;
}

std::vector<Named> Oddities() {
  std::mt19937 random(7);
  Bytes noise(300);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  Bytes all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  Bytes most = all;
  most.erase(std::remove(most.begin(), most.end(), 0x41), most.end());
  // Counts like Fibonacci numbers: codes of the longest length.
  Bytes deep;
  std::uint32_t a = 1, b = 1;
  for (int v = 0; v < 20; ++v) {
    deep.insert(deep.end(), a, static_cast<std::uint8_t>('a' + v));
    std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += " line " + std::to_string(i) + (i % 5 ? "\r" : "\r\r");
  return {
      {"empty data", {}},
      {"random bytes: stored", noise},
      {"every value: a table", all},
      {"255 values", most},
      {"the longest codes", deep},
      {"one value", Bytes(5000, 'x')},
      {"one value, text", Text(std::string(3000, ' '))},
      {"empty text", Text("")},
      {"short text: built-in code", Text(" Hi")},
      {"worked example", Text(" cococo")},
      {"lines, some empty", Text(lines)},
      {"not framed: 00 missing",
       [] {
         Bytes t = Text(" some text that is not framed at its end, repeated, repeated");
         t[t.size() - 2] = 'x';
         return t;
       }()},
  };
}

std::vector<Malformed> MalformedStreams() {
  using huffman::Error;
  Bytes example = huffman::Compress(Text(" cococo"));
  Bytes extra = example;
  extra.push_back(0);
  Bytes stray = example;
  stray.back() |= 1;
  namespace tm = huffman::text_model;
  const int sparse_k3 = tm::ContextOf(0, 0);  // n = 0: rank 0 is already sparse
  Bytes incomplete;                           // two values of length 2: half the code unused
  {
    huffman::Header h;
    h.method = huffman::Method::kTable;
    h.lengths['a'] = h.lengths['b'] = 2;
    h.present = 2;
    incomplete.resize((huffman::HeaderBits(h) + 7) / 8);
    huffman::BitWriter writer(incomplete.data());
    huffman::WriteHeader(h, writer);
    writer.Finish();
  }
  Bytes long_text = huffman::Compress(Text(std::string(400, 'a') + std::string(400, 'b') + " c"),
                                      huffman::Methods::kOrder0);
  Bytes grammar_text = huffman::Compress(Text(" tra la la, tra la la, tra la la"));
  Bytes grammar_extra = grammar_text;
  grammar_extra.push_back(0);
  // Grammar streams written by hand (method 0x19: the built-in code, file rules after it).
  const std::uint32_t base = huffman::TheBuiltInGrammar().base();  // file rule 0, or the escape
  auto hand = [](const huffman::HandStream& h) {
    Bytes expansion;
    return huffman::WriteByHand(h, &expansion);
  };
  auto size = [](std::size_t body) { return static_cast<std::uint16_t>(body + 4); };
  std::vector<huffman::Pair> chain = {{'a', 'b'}};  // rule k: rule k - 1 and a byte
  for (std::uint32_t k = 1; k < 25; ++k) chain.push_back({base + k - 1, 'c'});
  std::vector<Malformed> cases = {
      {{}, Error::kTruncated, "an empty stream"},
      {{0x20}, Error::kBadVersion, "version 2"},
      {{0x00, 0x00}, Error::kBadVersion, "version 0"},
      {{0x11}, Error::kBadHeader, "method 1"},
      {{0x1F}, Error::kBadHeader, "method 15"},
      {{0x16}, Error::kTruncated, "a text header cut after its format byte"},
      {{0x14}, Error::kTruncated, "a table header cut after its format byte"},
      {FromBits("00010111 00010 1 00001"), Error::kBadHeader, "a size field of 3"},
      {FromBits("00010111 10001 0000000000000000 00001"), Error::kBadHeader,
       "a size field 17 bits wide"},
      {FromBits("00010100 000000 00000000 100" + TokenBits(sparse_k3, tm::kTokenEscape) + "0000"),
       Error::kBadCodeLengths, "an escaped length of 0"},
      {FromBits("00010100 000000 00000000 000000100000100"), Error::kBadCodeLengths,
       "a gap past rank 255"},
      {FromBits("00010100 000000 00000000 0000000001"), Error::kBadCodeLengths,
       "a gap code with too many leading zeros"},
      {FromBits("00010100 000000 11111111"), Error::kTruncated,
       "a count of 256 lengths and nothing after it"},
      {incomplete, Error::kBadCodeLengths, "two lengths of 2: an incomplete code"},
      {Bytes(example.begin(), example.end() - 1), Error::kTruncated, "the payload cut short"},
      {Bytes(long_text.begin(), long_text.end() - 20), Error::kTruncated,
       "a long payload cut short", 806},
      {extra, Error::kLengthMismatch, "a byte after the last code"},
      {stray, Error::kBadStream, "a padding bit set"},
      {FromBits("00010101 101001" + std::string(40, '0') + "1"), Error::kTruncated,
       "2^40 bytes claimed by a built-in code with no payload"},
      {{0x18}, Error::kTruncated, "a grammar header cut after its format byte"},
      {Bytes(grammar_text.begin(), grammar_text.end() - 1), Error::kTruncated,
       "a grammar payload cut short", 36},
      {Bytes(grammar_text.begin(), grammar_text.begin() + 7), Error::kTruncated,
       "a grammar stream cut inside its rules", 36},
      {grammar_extra, Error::kLengthMismatch, "a byte after a grammar payload", 36},
      {hand({4, {{base, 'a'}}, {base}}), Error::kBadRules, "a rule of itself", size(4)},
      {hand({4, {{'a', base}}, {base}}), Error::kBadRules, "a loop through right symbols only",
       size(4), Error::kLengthMismatch},
      {hand({4, {{'a', base + 1}}, {base}}), Error::kBadRules, "a number past the last symbol",
       size(4)},
      {hand({26, chain, {base + 24}}), Error::kBadRules, "a stack depth of 25", size(26)},
      {hand({1, {}, {'a'}, 4097}), Error::kBadRules, "more file rules than allowed", size(1)},
      {hand({2, {}, {base}}), Error::kBadStream, "an escape with no file rules", size(2)},
      {hand({2, {{'a', 'b'}, {'c', 'd'}, {'e', 'f'}}, {base + 3}}), Error::kBadStream,
       "an escape to a rule that is not there", size(2)},
      {hand({2, {{'a', 'b'}}, {'x', base}}), Error::kLengthMismatch,
       "a rule longer than what is left of the body", size(2)},
      {hand({2, {{'a', 'b'}}, {base}, 0, 0x1234}), Error::kBadCheck, "a wrong check value",
       size(2)},
  };
  return cases;
}

}  // namespace calc_test
