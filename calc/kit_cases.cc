#include "kit_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "huffman/check.h"
#include "huffman/test_streams.h"
#include "huffman/testing/reference_decoder.h"
#include "textfile/compressed.h"
#include "textfile/frame.h"

namespace calc_test {
namespace {

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// A calculator text's data around `body` (its frame's body size of it), as the converter hands
// it over.
Bytes Framed(textfile::TextFrame frame, std::span<const std::uint8_t> body) {
  Bytes data(frame.DataSize());
  body = body.first(std::min(body.size(), frame.BodySize()));
  std::copy(body.begin(), body.end(), data.begin() + textfile::kFrameHead);
  textfile::WriteFrame(frame, data.data());
  return data;
}

}  // namespace

Bytes Frame(const qv_state& st, const Bytes& lines) {
  return Framed({st.size_field, st.cursor}, lines);
}

std::vector<Named> OtherMethods(const Named& text) {
  using huffman::Method;
  const Bytes order0 = huffman::Compress(text.data, huffman::Methods::kOrder0);
  const Bytes table =
      huffman::Order0ByHand(Method::kTableChecked, text.data, huffman::CheckOf(text.data));
  const Bytes stored = huffman::StoredChecked(text.data);
  // Appended, not joined with operator+, where GCC 12 warns wrongly about overlapping copies.
  auto named = [&text](const char* how, Bytes stream) {
    Named n{text.name, std::move(stream)};
    n.name.append(how);
    return n;
  };
  return {named(", order-0 unchecked", huffman::WithoutCheck(order0)),
          named(", not as a text", table),
          named(", not as a text, unchecked", huffman::WithoutCheck(table)),
          named(", stored", stored), named(", stored unchecked", huffman::WithoutCheck(stored))};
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
    huffman::TextFrame frame;
    if (!huffman::FindTextFrame(input.data, &frame)) continue;
    for (Named& other : OtherMethods(input)) streams.push_back(std::move(other));
  }
  return streams;
}

Bytes Variable(const Bytes& stream, std::uint16_t original_size) {
  return textfile::CompressedVariableData(
      {static_cast<std::uint8_t>(original_size >> 8), static_cast<std::uint8_t>(original_size)},
      stream);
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
    const Bytes file = ReadFile(entry.path());
    textfile::TextLayout layout;
    if (textfile::FindTextLayout(file, &layout) != textfile::LayoutError::kNone) {
      ADD_FAILURE() << entry.path() << " is no whole text file";
      continue;
    }
    const textfile::Bytes data = textfile::VariableData(file, layout);
    texts.push_back({entry.path().filename().string(), Bytes(data.begin(), data.end())});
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
  // Long words, each used again and again: more than 2,240 file rules, so that a symbol takes 13
  // bits and a rule's two sides can reach into a fifth byte.
  std::vector<std::string> vocabulary(500);
  for (std::string& word : vocabulary) {
    for (unsigned n = 10 + random() % 4; n--;) word += static_cast<char>('a' + random() % 26);
  }
  std::string words;
  for (int i = 0; i < 2500; ++i) words += (i % 10 ? " " : "\r ") + vocabulary[random() % 500];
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
      {"many file rules: 13-bit symbols", Text(words)},
      {"not framed: 00 missing",
       [] {
         Bytes t = Text(" some text that is not framed at its end, repeated, repeated");
         t[t.size() - 2] = 'x';
         return t;
       }()},
  };
}

// Texts joined with operator+ from literals, where GCC 12 warns wrongly of overlapping copies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::vector<LargeVariable> LargeVariables() {
  std::mt19937 random(11);
  auto body = [&](std::size_t size, unsigned values) {
    std::string b(size, ' ');
    for (char& c : b) c = static_cast<char>(values == 256 ? random() : 'a' + random() % values);
    return b;
  };
  auto laid_out = [](const Bytes& text, huffman::Methods methods) {
    return Variable(huffman::Compress(text, methods),
                    static_cast<std::uint16_t>(text[0] << 8 | text[1]));
  };
  std::vector<LargeVariable> cases;
  // Random bytes stay stored: a variable of 15 bytes more than the body (the frame, the format
  // byte and the check value, the size fields and 00 E0 around the stream).
  for (std::size_t size : {32768u, 32807u, 46186u, 65535u}) {
    Bytes text = Text(body(size - 15, 256));
    cases.push_back({"stored, " + std::to_string(size) + " bytes",
                     laid_out(text, huffman::Methods::kAll), text});
  }
  // Random bytes between phrases said again and again: a grammar stream past 32 KB too.
  std::vector<std::string> phrases(30);
  for (std::string& phrase : phrases) phrase = " " + body(7, 26);
  std::string mixed;
  while (mixed.size() < 60000) {
    for (char c : body(12, 256))
      mixed += static_cast<char>(0x20 + static_cast<unsigned char>(c) % 200);
    mixed += phrases[random() % phrases.size()];
  }
  Bytes text = Text(mixed);
  cases.push_back({"order-0, a table", laid_out(text, huffman::Methods::kOrder0), text});
  cases.push_back({"grammar", laid_out(text, huffman::Methods::kAll), text});

  Bytes no_terminator = cases[2].variable;  // 46,186 bytes
  no_terminator[no_terminator.size() - 2] = 1;
  cases.push_back({"no 00 before the end tag", no_terminator, {}, QV_BAD_LAYOUT});
  Bytes other = cases[2].variable;
  other[3] ^= 1;
  cases.push_back({"another original size", other, {}, QV_NOT_ORIGINAL});
  // The largest size field there is, counting zeros: a stream of a version that is not ours.
  Bytes zeros(0xFFFF + 2);
  zeros[0] = zeros[1] = 0xFF;
  zeros.back() = 0xE0;
  cases.push_back({"size field 65,535", zeros, {}, QV_BAD_VERSION});
  Bytes cut = cases[4].variable;  // order-0
  cut.resize(cut.size() - 1000);
  cut = Variable(Bytes(cut.begin() + 4, cut.end()),
                 static_cast<std::uint16_t>(text[0] << 8 | text[1]));
  cases.push_back({"a stream cut short", cut, {}, QV_TRUNCATED});
  return cases;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace calc_test
