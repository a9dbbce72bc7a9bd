// The stream header: the format byte, the length fields and the code-length table.
#ifndef QUORVEL_HUFFMAN_FORMAT_H_
#define QUORVEL_HUFFMAN_FORMAT_H_

#include <cstdint>
#include <span>

#include "huffman/bit_io.h"
#include "huffman/code_lengths.h"
#include "huffman/huffman.h"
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

/// The low four bits of the first byte. Bit 3: a grammar of a calculator text (grammar.h);
/// otherwise bit 2: Huffman coded bytes (else the bytes are stored as they are), bit 1: the
/// input is a calculator text (textfile/frame.h). Bit 0: the built-in code (else the stream has a
/// code-length table).
enum class Method : std::uint8_t {
  kStored = 0,
  kTable = 4,
  kBuiltIn = 5,
  kTextTable = 6,
  kTextBuiltIn = 7,
  kGrammarTable = 8,
  kGrammarBuiltIn = 9,
};

struct Header {
  Method method = Method::kStored;
  TextFrame frame;           ///< kTextTable, kTextBuiltIn
  std::uint64_t length = 0;  ///< the decoded length, frame included
  std::uint64_t coded = 0;   ///< bytes coded by the Huffman code (the body of a text)
  Lengths lengths{};         ///< the code (built-in or from the table)
  int present = 0;           ///< number of values with a code
  int longest = 0;           ///< the longest code length (ReadHeader)
};

/// True when `format`, a stream's first byte, is this version's and names one of its methods:
/// a stream that starts so and does not decode is damaged, not another compressor's.
constexpr bool IsFormatByte(std::uint8_t format) {
  if (format >> 4 != kFormatVersion) return false;
  switch (static_cast<Method>(format & 0xF)) {
    case Method::kStored:
    case Method::kTable:
    case Method::kBuiltIn:
    case Method::kTextTable:
    case Method::kTextBuiltIn:
    case Method::kGrammarTable:
    case Method::kGrammarBuiltIn:
      return true;
  }
  return false;
}

constexpr bool IsGrammar(Method m) {
  return m == Method::kGrammarTable || m == Method::kGrammarBuiltIn;
}
constexpr bool IsText(Method m) {
  return m == Method::kTextTable || m == Method::kTextBuiltIn || IsGrammar(m);
}
constexpr bool HasTable(Method m) { return m == Method::kTable || m == Method::kTextTable; }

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
/// stored bytes, or the rule count (for a grammar method: ReadGrammarHeader goes on). Checks
/// everything the header alone can show: version, method, length fields, and the table (ranks,
/// lengths, Kraft sum).
Error ReadHeader(std::span<const std::uint8_t> stream, BitReader& reader, Header* header);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_FORMAT_H_
