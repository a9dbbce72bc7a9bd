/*
 * Turns an Error into fixed text through one constexpr table indexed by the enum's value. The
 * table is checked against the enum at compile time, so a lookup needs only a range test. Both
 * public functions go through that lookup and return string literals, which the caller must not
 * free.
 */
#include "huffman/errors.h"

#include <iterator>

namespace huffman {
namespace {

struct Description {
  Error error;
  const char* name;
  const char* message;
};

// In the order of Error: the table is indexed by it.
constexpr Description kDescriptions[] = {
    {Error::kOk, "ok", "no error"},
    {Error::kTruncated, "truncated", "the compressed data is cut short"},
    {Error::kBadHeader, "bad header", "the compressed data has a malformed header"},
    {Error::kBadVersion, "bad version", "the compressed data is of an unknown format version"},
    {Error::kBadCodeLengths, "bad code lengths", "the compressed data has a malformed code table"},
    {Error::kBadRules, "bad rules", "the compressed data has a malformed rule table"},
    {Error::kBadStream, "bad stream", "the compressed data ends with stray bits"},
    {Error::kLengthMismatch, "length mismatch",
     "the compressed data holds more than its stated length"},
    {Error::kTooLarge, "too large", "the decompressed data would be too large"},
    {Error::kBadCheck, "bad check",
     "the compressed data is damaged: it decodes to something else than it was made from"},
};

// Compares each entry's own error with its index, the one use of that field.
constexpr bool InOrder() {
  for (int k = 0; k < kErrorCount; ++k) {
    if (static_cast<int>(kDescriptions[k].error) != k) return false;
  }
  return true;
}
// The size is compared first, so InOrder never indexes past a table that is too short.
static_assert(std::size(kDescriptions) == kErrorCount && InOrder(),
              "one description for each Error, in its order");

constexpr Description kUnknown = {Error::kOk, "unknown error", "unknown error"};

// A cast can yield a value outside the list: with ten errors, -1 or 10 gets kUnknown instead of an
// access outside the table.
const Description& Describe(Error error) {
  const int k = static_cast<int>(error);
  return k >= 0 && k < kErrorCount ? kDescriptions[k] : kUnknown;
}

}  // namespace

const char* ErrorName(Error error) { return Describe(error).name; }
const char* ErrorMessage(Error error) { return Describe(error).message; }

}  // namespace huffman
