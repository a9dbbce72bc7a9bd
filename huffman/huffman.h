// HUFFMAN.EXE's compressor: canonical Huffman coding of bytes in the format of
// docs/format.md, made to be small for calculator texts and cheap to decode on the calculator.
//
// The stages are separate functions, usable on their own:
//   CountSymbols -> BuildCodeLengths (package-merge, limit 15) -> AssignCanonicalCodes
//   -> the header with the code lengths coded against a built-in model of calculator text
//   (format.h) -> the payload. Decoding reads the header, builds a decode table, decodes.
#ifndef QUORVEL_HUFFMAN_HUFFMAN_H_
#define QUORVEL_HUFFMAN_HUFFMAN_H_

#include <cstdint>
#include <span>
#include <vector>

#include "huffman/canonical.h"
#include "huffman/code_lengths.h"
#include "huffman/errors.h"

namespace huffman {

/// The methods that Compress chooses from.
enum class Methods {
  kAll,
  kOrder0,  ///< stored and order-0 Huffman only, as the compressor was before grammars
};

/// Compresses `input` into the smallest of the format's forms. Never fails: any input,
/// empty included, has a stream (at worst three bytes longer than the input: the format byte
/// and the check value).
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input,
                                   Methods methods = Methods::kAll);

/// The decoded length that Decompress accepts by default.
inline constexpr std::uint64_t kDefaultMaxOutput = std::uint64_t{1} << 30;

/// Restores the bytes that `stream` was made from into *output (replacing its content).
/// Any malformed stream gives an error, with *output emptied; never reads outside `stream`.
/// A stream whose decoded length exceeds `max_output` gives kTooLarge without decoding.
Error Decompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>* output,
                 std::uint64_t max_output = kDefaultMaxOutput);

/// Decodes a stream piece by piece, in memory that does not grow with the decoded length: for
/// a program that writes the result as it goes.
class StreamDecoder {
 public:
  /// @pre `stream` outlives the decoder.
  explicit StreamDecoder(std::span<const std::uint8_t> stream);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  /// Reads the header. Refuses, before anything is decoded, a stated length above `max_output`
  /// (kTooLarge) and one the stream cannot hold (kTruncated).
  Error Start(std::uint64_t max_output = kDefaultMaxOutput);
  /// The decoded length, once started.
  std::uint64_t length() const;
  /// Decodes the next bytes into `out`, as many as fit; *got == 0 once every byte was given,
  /// and that last call checks the end of the stream. A stream refused after some bytes were
  /// given is malformed as a whole: what was given must be thrown away.
  Error Read(std::span<std::uint8_t> out, std::size_t* got);

 private:
  struct State;
  State* state_;
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_HUFFMAN_H_
