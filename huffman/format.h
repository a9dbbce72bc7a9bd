// The stream header: the format byte, the length fields and the code-length table.
#ifndef QUORVEL_HUFFMAN_FORMAT_H_
#define QUORVEL_HUFFMAN_FORMAT_H_

#include <cstdint>
#include <span>

#include "huffman/bit_io.h"
#include "huffman/code_lengths.h"
#include "huffman/errors.h"
#include "huffman/seek.h"
#include "textfile/frame.h"

namespace huffman {

// The text methods code the body of a calculator text and keep its frame in the header.
using textfile::BodyOf;
using textfile::FindTextFrame;
using textfile::kBodyEnd;
using textfile::kEndTag;
using textfile::kFrameHead;
using textfile::kFrameTail;
using textfile::kMinSizeField;
using textfile::TextFrame;
using textfile::WriteFrame;
using textfile::WriteHead;

/// The high four bits of the first byte.
inline constexpr int kFormatVersion = 1;

/// The low four bits of the first byte. 8 and 9: a grammar of a calculator text (grammar.h); 2
/// and 3 the same with references to an earlier place of the text's sequence.
/// 4 to 7, and the same plus 8: order-0; bit 1: the input is a calculator text (textfile/frame.h),
/// bit 0: the built-in code (else the stream has a code-length table). 0 and 1: the bytes
/// stored as they are. Every method from 8 on, and 1, carries a check value (check.h); the
/// compressor writes only those, and the others are still read.
enum class Method : std::uint8_t {
  kStored = 0,
  kStoredChecked = 1,
  kGrammarTableReferences = 2,
  kGrammarBuiltInReferences = 3,
  kTable = 4,
  kBuiltIn = 5,
  kTextTable = 6,
  kTextBuiltIn = 7,
  kGrammarTable = 8,
  kGrammarBuiltIn = 9,
  kTableChecked = 12,
  kBuiltInChecked = 13,
  kTextTableChecked = 14,
  kTextBuiltInChecked = 15,
};

struct Header {
  Method method = Method::kStored;
  TextFrame frame;           ///< kTextTable, kTextBuiltIn
  std::uint64_t length = 0;  ///< the decoded length, frame included
  std::uint64_t coded = 0;   ///< bytes coded by the Huffman code (the body of a text)
  Lengths lengths{};         ///< the code (built-in or from the table)
  int present = 0;           ///< number of values with a code
  int longest = 0;           ///< the longest code length (ReadHeader)
  std::uint16_t check = 0;   ///< the check value of a checked order-0 method (CarriesCheck)
  SeekPoints seek;           ///< a text method's, when its format byte has kSeekFlag
};

/// True when a stream of method `m` carries a check value of its decoded data, which the
/// decoder verifies: a damaged stream that still decodes to its stated length is refused.
constexpr bool CarriesCheck(Method m) {
  return m == Method::kStoredChecked || m == Method::kGrammarTableReferences ||
         m == Method::kGrammarBuiltInReferences || m >= Method::kGrammarTable;
}
/// The same method with its check value: what the compressor writes.
constexpr Method Checked(Method m) {
  if (m == Method::kStored) return Method::kStoredChecked;
  if (m >= Method::kTable && m <= Method::kTextBuiltIn) {
    return static_cast<Method>(static_cast<int>(m) + 8);
  }
  return m;
}
/// The order-0 method that `m` is, check value aside.
constexpr Method Unchecked(Method m) {
  if (m == Method::kStoredChecked) return Method::kStored;
  if (m >= Method::kTableChecked) return static_cast<Method>(static_cast<int>(m) - 8);
  return m;
}

constexpr bool IsStored(Method m) { return Unchecked(m) == Method::kStored; }
/// Where a stored stream's bytes start: after the format byte and the check value, if any.
constexpr std::size_t StoredHead(Method m) { return CarriesCheck(m) ? 3 : 1; }
constexpr bool IsGrammar(Method m) {
  return m == Method::kGrammarTable || m == Method::kGrammarBuiltIn ||
         m == Method::kGrammarTableReferences || m == Method::kGrammarBuiltInReferences;
}
/// A grammar method whose stream has a symbol-code table of its own.
constexpr bool IsGrammarTable(Method m) {
  return m == Method::kGrammarTable || m == Method::kGrammarTableReferences;
}
/// A grammar method whose sequence may hold references.
constexpr bool HasReferences(Method m) {
  return m == Method::kGrammarTableReferences || m == Method::kGrammarBuiltInReferences;
}
constexpr bool IsText(Method m) {
  return Unchecked(m) == Method::kTextTable || Unchecked(m) == Method::kTextBuiltIn || IsGrammar(m);
}
constexpr bool HasTable(Method m) {
  return Unchecked(m) == Method::kTable || Unchecked(m) == Method::kTextTable;
}

/// True when `format`, a stream's first byte, is this version's and names one of its methods:
/// a stream that starts so and does not decode is damaged, not another compressor's.
constexpr bool IsFormatByte(std::uint8_t format) {
  if ((format & ~kSeekFlag) >> 4 != kFormatVersion) return false;
  const Method method = static_cast<Method>(format & 0xF);
  if ((format & kSeekFlag) && !IsText(method)) return false;
  switch (method) {
    case Method::kStored:
    case Method::kStoredChecked:
    case Method::kTable:
    case Method::kBuiltIn:
    case Method::kTextTable:
    case Method::kTextBuiltIn:
    case Method::kGrammarTable:
    case Method::kGrammarBuiltIn:
    case Method::kGrammarTableReferences:
    case Method::kGrammarBuiltInReferences:
    case Method::kTableChecked:
    case Method::kBuiltInChecked:
    case Method::kTextTableChecked:
    case Method::kTextBuiltInChecked:
      return true;
  }
  return false;
}

/// The format byte of a stream of `method`, with kSeekFlag when it has seek points.
constexpr std::uint32_t FormatByte(Method method, bool seek) {
  return (kFormatVersion << 4) | static_cast<std::uint32_t>(method) | (seek ? kSeekFlag : 0);
}

/// The size field and the cursor of the text methods, as Number(5) each: their bits, and
/// writing them.
std::uint64_t FrameFieldBits(const TextFrame& frame);
void PutFrameFields(const TextFrame& frame, BitWriter& writer);

/// Bits of the header (format byte included) that WriteHeader writes, for a Huffman method.
/// For a table method, `header.lengths` must be the code to store.
std::uint64_t HeaderBits(const Header& header);

/// Bits of the code-length table of `lengths` for a code of `coded` bytes.
std::uint64_t TableBits(std::uint64_t coded, const Lengths& lengths);

/// Writes the header of a Huffman method.
/// @pre for a table method, `header.lengths` has 1 to 256 values of lengths 1..15 and, with two
/// values or more, is complete.
void WriteHeader(const Header& header, BitWriter& writer);

/// Reads a header from the start of `stream`, up to the payload (for a Huffman method), the
/// stored bytes, or the check value (for a grammar method: ReadGrammarHeader goes on); a text's
/// seek points with it. Checks
/// everything the header alone can show: version, method, length fields, and the table (ranks,
/// lengths, Kraft sum).
Error ReadHeader(std::span<const std::uint8_t> stream, BitReader& reader, Header* header);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_FORMAT_H_
