// What the kit's tests share, on the host and under qemu-m68k: the texts to decode, the
// malformed streams, and the variable data that quorvel writes around a stream.
#ifndef QUORVEL_CALC_KIT_CASES_H_
#define QUORVEL_CALC_KIT_CASES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "huffman/test_streams.h"
#include "qv.h"

namespace calc_test {

using Bytes = std::vector<std::uint8_t>;

struct Named {
  std::string name;
  Bytes data;
};

/// Every text of bench/corpus and the variable data of every sample: what the compressor is
/// given for a calculator text.
std::vector<Named> Texts();

/// The ways of compressing that the tests go through: every method, and the order-0 ones only.
inline constexpr huffman::Methods kAllMethods[] = {huffman::Methods::kAll,
                                                   huffman::Methods::kOrder0};

/// Data that takes each method and the edges of the decoder: stored, a table, the built-in
/// code, a single value, an empty body, 255 and 256 values, the longest codes.
std::vector<Named> Oddities();

using huffman::MalformedStream;

using huffman::MalformedStreams;
using huffman::Text;

/// Every text and oddity compressed with every method, and with the order-0 methods only: the
/// stream, named after its input.
std::vector<Named> Streams();
/// `text` (a calculator text) in the methods the compressor does not choose for it, each of the
/// checked and the unchecked forms: the order-0 text without its check value, the plain order-0
/// methods (the frame coded as bytes), stored.
std::vector<Named> OtherMethods(const Named& text);

/// The variable data that quorvel writes around `stream`: its size field (stream + 4), the
/// original-size field, the stream, 00 and the end tag.
Bytes Variable(const Bytes& stream, std::uint16_t original_size);

/// The decoded data of a text as the compressor was given it, from the lines that the kit reads
/// and the size field and cursor that it keeps in `st`.
Bytes Frame(const qv_state& st, const Bytes& lines);

/// Variables past 32 KB, where a 16-bit build's offsets change sign, up to the largest a size
/// field can count: texts the kit must decode into `text`, and hostile ones it must refuse with
/// `refusal` before reading anything outside the variable.
struct LargeVariable {
  std::string name;
  Bytes variable;
  Bytes text;              ///< what decoding gives, when `refusal` is QV_OK
  qv_err refusal = QV_OK;  ///< what the whole kit says
};
std::vector<LargeVariable> LargeVariables();

}  // namespace calc_test

#endif  // QUORVEL_CALC_KIT_CASES_H_
