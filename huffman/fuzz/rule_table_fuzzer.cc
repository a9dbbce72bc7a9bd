// Hostile rule tables: the input chooses file rules (loops, depths past the bound, numbers out
// of range among them) and a payload that uses them and references, written as a grammar stream
// with the check value of what it expands to. Our decoder, the reference decoder and the viewer's
// decoder agree on every such stream: the same bytes, or a refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "huffman/format.h"
#include "huffman/grammar.h"
#include "huffman/huffman.h"
#include "huffman/testing/reference_decoder.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t base = huffman::TheBuiltInGrammar().base();
  auto next16 = [&](std::size_t* at) -> std::uint32_t {
    std::uint32_t v =
        *at + 1 < size ? static_cast<std::uint32_t>(data[*at] << 8 | data[*at + 1]) : 0;
    *at += 2;
    return v;
  };
  huffman::HandStream hand;
  const std::uint32_t rules = data[0] % 48;
  std::size_t at = 2;
  // Numbers mostly near the file rules, where loops and deep chains are, some out of range.
  auto number = [&](std::uint32_t v) {
    std::uint32_t span = rules + 3;
    return v & 0x8000 ? (v & 0x7FFF) % (base + rules + 2) : base + v % span - 2;
  };
  for (std::uint32_t k = 0; k < rules; ++k) {
    std::uint32_t l = number(next16(&at));
    std::uint32_t r = number(next16(&at));
    hand.rules.push_back({l, r});
  }
  // With data[1] & 2, references too (method 0x13): to earlier items mostly, now and then to
  // their own place, to a later one, into another reference, or of more symbols than there are.
  const bool references = (data[1] & 2) != 0;
  while (at + 1 < size && hand.payload.size() < 64) {
    std::uint32_t v = next16(&at);
    if (references && (v & 3) == 3) {
      huffman::HandReference ref;
      ref.first = (v >> 2) % (hand.payload.size() + 1);
      ref.count = 1 + (v >> 8) % 8;
      if ((v >> 11) % 16 == 0) ref.bit = -2;
      hand.payload.push_back(huffman::kReferenceSymbol);
      hand.references.push_back(ref);
      continue;
    }
    hand.payload.push_back(v & 1 ? base + (v >> 1) % (rules + 1) : (v >> 1) % base);
  }
  std::vector<std::uint8_t> expansion;
  hand.body = huffman::kWholeExpansion;
  huffman::WriteByHand(hand, &expansion);  // the whole expansion, to size the body
  hand.body = expansion.size() - huffman::kFrameHead - huffman::kFrameTail;
  if (data[1] & 1 && hand.body > 0) --hand.body;  // sometimes one byte short
  const std::vector<std::uint8_t> stream = huffman::WriteByHand(hand, &expansion);

  std::vector<std::uint8_t> out;
  huffman::Error error = huffman::Decompress(stream, &out);
  std::vector<std::uint8_t> reference(70000);
  long long got = huffman::ReferenceDecoder(stream).Decode(reference);
  if (error != huffman::Error::kOk) {
    if (got >= 0) Fail("refused a stream that the reference decodes");
    return 0;
  }
  if (got != static_cast<long long>(out.size()) ||
      !std::equal(out.begin(), out.end(), reference.begin())) {
    Fail("our decoder and the reference disagree");
  }
  huffman::BitReader reader(stream);
  huffman::Header header;
  huffman::GrammarHeader grammar;
  if (huffman::ReadHeader(stream, reader, &header) != huffman::Error::kOk ||
      huffman::ReadGrammarHeader(reader, header.method, &grammar) != huffman::Error::kOk) {
    Fail("a stream that decodes has a header that does not read");
  }
  huffman::GrammarViewer viewer(stream, grammar, reader, header.frame);
  for (std::size_t i = huffman::kFrameHead; i + huffman::kFrameTail < out.size(); ++i) {
    std::uint8_t byte = 0;
    if (viewer.Next(&byte) != huffman::Error::kOk || byte != out[i]) {
      Fail("the viewer's decoder gives other bytes");
    }
  }
  if (viewer.Finish() != huffman::Error::kOk) Fail("the viewer's decoder refuses the end");
  return 0;
}
