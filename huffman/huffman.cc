#include "huffman/huffman.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "huffman/format.h"
#include "huffman/text_model.h"

namespace huffman {
namespace {

// Codes up to this length decode with one table look-up (2^11 entries of 2 bytes); longer
// ones, rare, with the canonical search.
constexpr int kFastBits = 11;

struct Plan {
  Header header;
  std::uint64_t bits = 0;  // the whole stream
};

std::uint64_t Bytes(std::uint64_t bits) { return (bits + 7) / 8; }

// The Huffman plans for `counts` (coding `coded` bytes) under `table` and `built_in` methods.
void AddHuffmanPlans(const Counts& counts, std::uint64_t coded, const Header& base, Method table,
                     Method built_in, Plan* best) {
  Plan plan;
  plan.header = base;
  plan.header.coded = coded;
  plan.header.lengths = BuildCodeLengths(counts, kMaxCodeLength);
  plan.header.present = static_cast<int>(
      std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; }));
  if (plan.header.present > 0) {
    plan.header.method = table;
    plan.bits = HeaderBits(plan.header) +
                (plan.header.present >= 2 ? PayloadBits(counts, plan.header.lengths) : 0);
    if (Bytes(plan.bits) < Bytes(best->bits)) *best = plan;
  }
  plan.header.method = built_in;
  plan.header.lengths = text_model::BuiltInLengths();
  plan.header.present = 256;
  plan.bits = HeaderBits(plan.header) + PayloadBits(counts, plan.header.lengths);
  if (Bytes(plan.bits) < Bytes(best->bits)) *best = plan;
}

void EncodePayload(std::span<const std::uint8_t> data, const Lengths& lengths, BitWriter& writer) {
  Codes codes = AssignCanonicalCodes(lengths);
  std::array<std::uint32_t, 256> packed;  // code << 4 | length: one load per byte
  for (int s = 0; s < 256; ++s) packed[s] = (std::uint32_t{codes[s]} << 4) | lengths[s];
  for (std::uint8_t byte : data) {
    std::uint32_t entry = packed[byte];
    writer.Put(entry >> 4, static_cast<int>(entry & 0xF));
  }
}

struct FastTable {
  int bits = 0;
  std::array<std::uint16_t, 1 << kFastBits> entries;  // value | length << 8; 0: a longer code
};

void BuildFastTable(const Lengths& lengths, FastTable* table) {
  int longest = *std::max_element(lengths.begin(), lengths.end());
  table->bits = std::min(kFastBits, longest);
  std::fill(table->entries.begin(), table->entries.begin() + (1 << table->bits), 0);
  Codes codes = AssignCanonicalCodes(lengths);
  for (int s = 0; s < 256; ++s) {
    int length = lengths[s];
    if (length == 0 || length > table->bits) continue;
    int shift = table->bits - length;
    std::uint16_t entry = static_cast<std::uint16_t>(s | (length << 8));
    std::uint32_t first = std::uint32_t{codes[s]} << shift;
    std::fill_n(table->entries.begin() + first, 1u << shift, entry);
  }
}

// Decodes `count` bytes. The caller checks the reader for an overrun afterwards.
void DecodePayload(BitReader& reader, const Lengths& lengths, std::uint8_t* out,
                   std::uint64_t count) {
  FastTable table;
  BuildFastTable(lengths, &table);
  CanonicalDecoder slow;
  slow.Build(lengths);
  const int bits = table.bits;
  auto one = [&](std::uint8_t* dst) {
    std::uint16_t entry = table.entries[reader.Peek(bits)];
    if (entry >> 8 != 0) {
      reader.Skip(entry >> 8);
      *dst = static_cast<std::uint8_t>(entry);
    } else {
      *dst = static_cast<std::uint8_t>(slow.Decode(reader));
    }
  };
  std::uint64_t i = 0;
  // Three codes of at most 15 bits fit in the 56 bits of one refill.
  while (i + 3 <= count && reader.Fast()) {
    reader.Refill();
    one(out + i);
    one(out + i + 1);
    one(out + i + 2);
    i += 3;
  }
  for (; i < count; ++i) {
    reader.Refill();
    one(out + i);
    if (reader.Overrun()) return;
  }
}

}  // namespace

const char* ErrorName(Error error) {
  switch (error) {
    case Error::kOk:
      return "ok";
    case Error::kTruncated:
      return "truncated";
    case Error::kBadHeader:
      return "bad header";
    case Error::kBadVersion:
      return "bad version";
    case Error::kBadCodeLengths:
      return "bad code lengths";
    case Error::kBadStream:
      return "bad stream";
    case Error::kLengthMismatch:
      return "length mismatch";
    case Error::kTooLarge:
      return "too large";
  }
  return "unknown error";
}

const char* ErrorMessage(Error error) {
  switch (error) {
    case Error::kOk:
      return "no error";
    case Error::kTruncated:
      return "the compressed data is cut short";
    case Error::kBadHeader:
      return "the compressed data has a malformed header";
    case Error::kBadVersion:
      return "the compressed data is of an unknown format version";
    case Error::kBadCodeLengths:
      return "the compressed data has a malformed code table";
    case Error::kBadStream:
      return "the compressed data ends with stray bits";
    case Error::kLengthMismatch:
      return "the compressed data holds more than its stated length";
    case Error::kTooLarge:
      return "the decompressed data would be too large";
  }
  return "unknown error";
}

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input) {
  Plan best;
  best.header.method = Method::kStored;
  best.header.length = input.size();
  best.bits = 8 * (std::uint64_t{input.size()} + 1);

  Counts counts = CountSymbols(input);
  Header general;
  general.length = input.size();
  AddHuffmanPlans(counts, input.size(), general, Method::kTable, Method::kBuiltIn, &best);

  Header text;
  if (FindTextFrame(input, &text.frame)) {
    text.length = input.size();
    Counts body = counts;
    for (std::size_t i = 0; i < kFrameHead; ++i) --body[input[i]];
    for (std::size_t i = input.size() - kFrameTail; i < input.size(); ++i) --body[input[i]];
    AddHuffmanPlans(body, input.size() - kFrameHead - kFrameTail, text, Method::kTextTable,
                    Method::kTextBuiltIn, &best);
  }

  std::vector<std::uint8_t> out(Bytes(best.bits));
  const Header& h = best.header;
  if (h.method == Method::kStored) {
    out[0] = static_cast<std::uint8_t>(kFormatVersion << 4);
    std::copy(input.begin(), input.end(), out.begin() + 1);
    return out;
  }
  BitWriter writer(out.data());
  WriteHeader(h, writer);
  if (h.present >= 2) {
    std::span<const std::uint8_t> coded = input;
    if (IsText(h.method)) coded = input.subspan(kFrameHead, h.coded);
    EncodePayload(coded, h.lengths, writer);
  }
  [[maybe_unused]] std::uint8_t* end = writer.Finish();
  assert(end == out.data() + out.size());
  return out;
}

Error Decompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>* output,
                 std::uint64_t max_output) {
  output->clear();
  BitReader reader(stream);
  Header h;
  Error error = ReadHeader(stream, reader, &h);
  if (error != Error::kOk) return error;
  // With two values or more every byte takes a bit at least: a length beyond the bits left is
  // refused before anything is allocated.
  if (h.method != Method::kStored && h.present >= 2 && h.coded > reader.BitsLeft()) {
    return Error::kTruncated;
  }
  if (h.length > max_output) return Error::kTooLarge;
  if (h.method == Method::kStored) {
    output->assign(stream.begin() + 1, stream.end());
    return Error::kOk;
  }

  output->resize(h.length);
  std::uint8_t* out = output->data();
  if (IsText(h.method)) {
    out[0] = static_cast<std::uint8_t>(h.frame.size_field >> 8);
    out[1] = static_cast<std::uint8_t>(h.frame.size_field);
    out[2] = static_cast<std::uint8_t>(h.frame.cursor >> 8);
    out[3] = static_cast<std::uint8_t>(h.frame.cursor);
    out[h.length - 2] = 0x00;
    out[h.length - 1] = 0xE0;
    out += kFrameHead;
  }
  if (h.present == 1) {
    int value = static_cast<int>(
        std::find_if(h.lengths.begin(), h.lengths.end(), [](std::uint8_t l) { return l != 0; }) -
        h.lengths.begin());
    std::fill_n(out, h.coded, static_cast<std::uint8_t>(value));
  } else if (h.coded > 0) {
    DecodePayload(reader, h.lengths, out, h.coded);
  }
  error = Error::kOk;
  if (reader.Overrun()) {
    error = Error::kTruncated;
  } else if (reader.BitsLeft() >= 8) {
    error = Error::kLengthMismatch;
  } else if (reader.Read(static_cast<int>(reader.BitsLeft())) != 0) {
    error = Error::kBadStream;
  }
  if (error != Error::kOk) output->clear();
  return error;
}

}  // namespace huffman
