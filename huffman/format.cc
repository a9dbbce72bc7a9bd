/*
 * Measures, writes and reads the stream header. TableBits and WriteHeader share WalkTable, so the
 * size counted for a code-length table follows the same choices as the bits written. ReadHeader
 * repeats that walk from the other side: the context of a rank comes from the coded length and the
 * prior lengths, so the length fields must stand before the table. The table gives a token to each
 * rank while the contexts are dense, and from the first one that is not, a gap and a token for
 * each present value.
 */
#include "huffman/format.h"

#include <algorithm>
#include <bit>

#include "huffman/check.h"
#include "huffman/number_codes.h"
#include "huffman/text_model.h"

namespace huffman {
namespace {

namespace tm = text_model;

constexpr int kSizeWidthBits = 5;    // size field and cursor: values below 2^16
constexpr int kLengthWidthBits = 6;  // any other length: values below 2^63
constexpr int kCountBits = 8;        // number of values with a code, minus one
// Four bits hold a raw length up to 15, which is kMaxCodeLength.
constexpr int kEscapeBits = 4;

// Up to 8 leading zeros: a gap never reaches 256 + 4, whose code has 7.
constexpr int kGapMaxZeros = 8;

std::uint64_t GapBits(int gap) {
  return ExpGolombBits(static_cast<std::uint32_t>(gap), tm::kGapOrder);
}
void PutGap(BitWriter& writer, int gap) {
  PutExpGolomb(writer, static_cast<std::uint32_t>(gap), tm::kGapOrder);
}
// Returns false, with *gap untouched, when ReadExpGolomb refuses the code.
bool ReadGap(BitReader& reader, int* gap) {
  std::uint32_t g = 0;
  if (!ReadExpGolomb(reader, tm::kGapOrder, kGapMaxZeros, &g)) return false;
  *gap = static_cast<int>(g);
  return true;
}

// The token for a value of code length `length` at a rank of prior length `prior`, and its
// bits. The escape is used when no delta token fits or when it is cheaper.
struct Choice {
  int token;
  int bits;
};
// If the escape token has 3 bits, escaping costs 3 + 4 = 7: a delta token of 7 bits still wins the
// tie, one of 8 loses. The range test comes first because DeltaToken is meant only for deltas
// within kDeltaRange.
Choice ChooseToken(const tm::TokenCode& code, int length, int prior) {
  Choice escape{tm::kTokenEscape, code.lengths[tm::kTokenEscape] + kEscapeBits};
  int delta = length - prior;
  if (delta < -tm::kDeltaRange || delta > tm::kDeltaRange) return escape;
  int token = tm::DeltaToken(delta);
  if (code.lengths[token] <= escape.bits) return {token, code.lengths[token]};
  return escape;
}

// Walks the table of `lengths` in rank order as the decoder reads it, handing each item to
// `visit`: (context, token, length) for a token, and (-1, gap, 0) for a sparse gap.
template <typename Visit>
void WalkTable(std::uint64_t coded, const Lengths& lengths, Visit visit) {
  const auto& order = tm::PriorOrder();
  const auto& prior = tm::PriorLengthByRank();
  int present = 0;
  for (std::uint8_t length : lengths) present += length != 0;
  int found = 0;
  int rank = 0;
  // The count of present values ends both loops, so absent values after the last present one cost
  // no bits.
  for (; found < present; ++rank) {
    int context = tm::ContextOf(coded, rank);
    // The switch to gaps is final, even if a later rank would be dense again; ReadHeader's sparse
    // flag stays set in the same way. This rank is not consumed, so the first gap may be 0.
    if (!tm::IsDense(context)) break;
    int length = lengths[order[rank]];
    if (length == 0) {
      visit(context, tm::kTokenAbsent, 0);
      continue;
    }
    visit(context, ChooseToken(tm::TokenCodeOf(context), length, prior[rank]).token, length);
    ++found;
  }
  int next = rank;  // where the next gap counts from
  for (; found < present; ++rank) {
    int length = lengths[order[rank]];
    if (length == 0) continue;
    visit(-1, rank - next, 0);
    int context = tm::ContextOf(coded, rank);
    visit(context, ChooseToken(tm::TokenCodeOf(context), length, prior[rank]).token, length);
    // With next at 40, a value at rank 43 gives gap 3 and moves next to 44; a value at 44 then
    // gives gap 0.
    next = rank + 1;
    ++found;
  }
}

}  // namespace

std::uint64_t TableBits(std::uint64_t coded, const Lengths& lengths) {
  std::uint64_t bits = kCountBits;
  WalkTable(coded, lengths, [&](int context, int token, int) {
    if (context < 0) {
      bits += GapBits(token);
      return;
    }
    bits += tm::TokenCodeOf(context).lengths[token];
    if (token == tm::kTokenEscape) bits += kEscapeBits;
  });
  return bits;
}

std::uint64_t FrameFieldBits(const TextFrame& frame) {
  return NumberBits(frame.size_field, kSizeWidthBits) + NumberBits(frame.cursor, kSizeWidthBits);
}

void PutFrameFields(const TextFrame& frame, BitWriter& writer) {
  PutNumber(writer, frame.size_field, kSizeWidthBits);
  PutNumber(writer, frame.cursor, kSizeWidthBits);
}

std::uint64_t HeaderBits(const Header& header) {
  std::uint64_t bits = 8;
  if (IsText(header.method)) {
    bits += FrameFieldBits(header.frame) + SeekBits(header.seek, header.coded);
  } else {
    bits += NumberBits(header.length, kLengthWidthBits);
  }
  if (CarriesCheck(header.method)) bits += kCheckBits;
  if (HasTable(header.method)) bits += TableBits(header.coded, header.lengths);
  return bits;
}

void WriteHeader(const Header& header, BitWriter& writer) {
  writer.Put(FormatByte(header.method, !header.seek.empty()), 8);
  if (IsStored(header.method)) {
    // A stored stream has no length field: ReadHeader takes the length from the size of the
    // stream.
    if (CarriesCheck(header.method)) writer.Put(header.check, kCheckBits);
    return;
  }
  if (IsText(header.method)) {
    PutFrameFields(header.frame, writer);
    if (!header.seek.empty()) PutSeekPoints(writer, header.seek, header.coded);
  } else {
    PutNumber(writer, header.length, kLengthWidthBits);
  }
  if (CarriesCheck(header.method)) writer.Put(header.check, kCheckBits);
  if (!HasTable(header.method)) return;
  // Storing one less lets 256 values fit in 8 bits. The field must equal the number of nonzero
  // lengths: WalkTable counts those itself, while the reader stops after as many values as this
  // says.
  writer.Put(static_cast<std::uint32_t>(header.present - 1), kCountBits);
  WalkTable(header.coded, header.lengths, [&](int context, int token, int length) {
    if (context < 0) {
      PutGap(writer, token);
      return;
    }
    const tm::TokenCode& code = tm::TokenCodeOf(context);
    writer.Put(code.codes[token], code.lengths[token]);
    if (token == tm::kTokenEscape) writer.Put(static_cast<std::uint32_t>(length), kEscapeBits);
  });
}

Error ReadHeader(std::span<const std::uint8_t> stream, BitReader& reader, Header* header) {
  *header = Header{};
  if (stream.empty()) return Error::kTruncated;
  std::uint32_t format = reader.Read(8);
  // The version is tested before the method, so a stream of another version is reported as such.
  // Byte 0x1E, for example, is version 1 with method 14, kTextTableChecked.
  if ((format & ~kSeekFlag) >> 4 != kFormatVersion) return Error::kBadVersion;
  if (!IsFormatByte(static_cast<std::uint8_t>(format))) return Error::kBadHeader;
  header->method = static_cast<Method>(format & 0xF);
  if (IsStored(header->method)) {
    const std::size_t head = StoredHead(header->method);
    if (stream.size() < head) return Error::kTruncated;
    if (CarriesCheck(header->method))
      header->check = static_cast<std::uint16_t>(reader.Read(kCheckBits));
    header->length = header->coded = stream.size() - head;
    return Error::kOk;
  }
  if (IsText(header->method)) {
    std::uint64_t size_field = 0;
    std::uint64_t cursor = 0;
    bool in_range = ReadNumber(reader, kSizeWidthBits, 16, &size_field) &&
                    ReadNumber(reader, kSizeWidthBits, 16, &cursor);
    // Overrun is asked first: zeros read past the end could make a field look out of range when
    // the stream is really cut short.
    if (reader.Overrun()) return Error::kTruncated;
    // The size field counts the cursor and the tail at least.
    if (!in_range || size_field < kMinSizeField) return Error::kBadHeader;
    header->frame = {static_cast<std::uint16_t>(size_field), static_cast<std::uint16_t>(cursor)};
    header->length = header->frame.DataSize();
    header->coded = header->frame.BodySize();
    if (format & kSeekFlag) {
      Error error = ReadSeekPoints(reader, header->coded, &header->seek);
      if (error != Error::kOk) return error;
    }
  } else {
    ReadNumber(reader, kLengthWidthBits, 63, &header->length);  // 6 bits: never above 63
    header->coded = header->length;
  }
  if (IsGrammar(header->method)) return reader.Overrun() ? Error::kTruncated : Error::kOk;
  if (CarriesCheck(header->method))
    header->check = static_cast<std::uint16_t>(reader.Read(kCheckBits));
  if (reader.Overrun()) return Error::kTruncated;

  // Without a table the whole built-in code applies; longest is set to the format's limit, not
  // measured from the lengths.
  if (!HasTable(header->method)) {
    header->lengths = tm::BuiltInLengths();
    header->present = 256;
    header->longest = kMaxCodeLength;
    return Error::kOk;
  }
  const auto& order = tm::PriorOrder();
  const auto& prior = tm::PriorLengthByRank();
  const auto& codes = tm::TokenCodes();
  const int log2n = tm::Log2(header->coded);
  const int seen = tm::SeenRanks();
  // Must give the same context as ContextOf gives the writer, or the tokens would be read with the
  // wrong code.
  auto context_of = [&](int rank) { return tm::ContextFor(log2n, prior[rank], rank < seen); };
  const int present = static_cast<int>(reader.Read(kCountBits)) + 1;
  int found = 0;
  int rank = 0;
  bool sparse = false;
  std::uint32_t kraft = 0;
  int longest = 0;
  // Bits past the end read as zeros; whatever they seem to say, the stream is truncated.
  auto refuse = [&reader](Error error) { return reader.Overrun() ? Error::kTruncated : error; };
  // Each pass that does not return moves rank on by at least one, and rank 256 is refused, so
  // damaged input cannot keep the loop going.
  while (found < present) {
    if (reader.Overrun()) return Error::kTruncated;
    if (!sparse) {
      if (rank >= 256) return refuse(Error::kBadCodeLengths);
      sparse = !tm::IsDense(context_of(rank));
    }
    if (sparse) {
      int gap = 0;
      if (!ReadGap(reader, &gap)) return refuse(Error::kBadCodeLengths);
      rank += gap;
      // Tested again after the gap, before rank indexes the prior lengths and the order.
      if (rank >= 256) return refuse(Error::kBadCodeLengths);
    }
    int token = codes[context_of(rank)].Read(reader);
    if (token == tm::kTokenAbsent) {
      ++rank;
      continue;
    }
    int length = token == tm::kTokenEscape ? static_cast<int>(reader.Read(kEscapeBits))
                                           : prior[rank] + tm::TokenDelta(token);
    // An escape can carry 0, and a delta can lead below 1 or above 15. Refusing those here also
    // keeps the shift count below from going negative.
    if (length < 1 || length > kMaxCodeLength) return refuse(Error::kBadCodeLengths);
    header->lengths[order[rank]] = static_cast<std::uint8_t>(length);
    // Lengths 1, 2, 2 add 16384 + 8192 + 8192 = 32768, a complete code. Even 256 values of length
    // 1 sum to 2^22, so 32 bits cannot overflow.
    kraft += 1u << (kMaxCodeLength - length);
    longest = std::max(longest, length);
    ++found;
    ++rank;
  }
  // The last token may itself have been read from past the end, after the loop's own test.
  if (reader.Overrun()) return Error::kTruncated;
  header->present = present;
  header->longest = longest;
  // A single value is exempt: its one code of length 1 fills only half of the code space.
  if (present >= 2 && kraft != (1u << kMaxCodeLength)) return Error::kBadCodeLengths;
  return Error::kOk;
}

}  // namespace huffman
