// What the tests of every decoder of our format share: calculator texts to compress, and the
// streams that a decoder must refuse, each with the reason our decoder gives.
#ifndef QUORVEL_HUFFMAN_TEST_STREAMS_H_
#define QUORVEL_HUFFMAN_TEST_STREAMS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"
#include "huffman/testing/reference_decoder.h"

namespace huffman {

/// A calculator text's variable data: the size field, `cursor`, `body`, 00 and the end tag.
std::vector<std::uint8_t> Text(const std::string& body, std::uint16_t cursor = 1);

struct MalformedStream {
  std::vector<std::uint8_t> stream;
  Error error;  ///< what our decoder says of it
  const char* why;
  std::uint16_t original = 11;  ///< the size field of its text, for a variable around it
  /// What the calculator's kit says, when not the same: it checks a grammar's rules as it
  /// expands them, so a fault of the rules shows as what it does to the text.
  std::optional<Error> kit = std::nullopt;
  Error KitError() const { return kit ? *kit : error; }
};

/// The methods that carry a check value, written the ways the compressor does not choose for
/// `data` (a calculator text): stored, and the plain order-0 methods with a table or the
/// built-in code, which code the frame as bytes; each with `data`'s check value.
std::vector<std::uint8_t> StoredChecked(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> Order0ByHand(Method method, const std::vector<std::uint8_t>& data,
                                       std::uint16_t check);
/// The stream that an older compressor wrote for what `stream` (of a checked order-0 or stored
/// method) holds: the same fields without the check value.
std::vector<std::uint8_t> WithoutCheck(const std::vector<std::uint8_t>& stream);

/// A text long enough for seek points: `lines` lines of a few words each, not all alike.
std::vector<std::uint8_t> LongText(int lines);

/// `stream` (of a text method with seek points) with its points changed by `change`, the table
/// written again with the same widths.
std::vector<std::uint8_t> WithSeekPoints(const std::vector<std::uint8_t>& stream,
                                         const std::function<void(SeekPoints&)>& change);

/// A grammar stream written by hand (method 0x19, 0x13 with references): a hostile rule table
/// or reference, or a stream at a bound that decodes.
struct HandCase {
  const char* why;
  HandStream hand;
  Error error;  ///< what our decoder says of it; kOk: it gives the hand's expansion
  std::optional<Error> kit = std::nullopt;  ///< as MalformedStream::kit
};
std::vector<HandCase> HandGrammarCases();

/// Streams that our decoder refuses, one for each reason and place (the refused HandGrammarCases
/// among them).
std::vector<MalformedStream> MalformedStreams();

/// A stream of n copies of 'z' (`values` 1), or of 'z' and 'y' with no payload (`values` 2):
/// a few bytes that state any length.
std::vector<std::uint8_t> LengthOnlyStream(std::uint64_t n, int values);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_TEST_STREAMS_H_
