// Why a stream was refused: one list of the refusals, each with its name and its message.
#ifndef QUORVEL_HUFFMAN_ERRORS_H_
#define QUORVEL_HUFFMAN_ERRORS_H_

namespace huffman {

/// Why a stream was refused.
enum class Error {
  kOk,
  kTruncated,       ///< the stream ends inside its header or before its last coded byte
  kBadHeader,       ///< a format byte of no known method, or a length field out of range
  kBadVersion,      ///< a format version this decoder does not know
  kBadCodeLengths,  ///< the code-length table is malformed or its code is not complete
  kBadRules,        ///< a rule refers to no symbol, to itself, or goes deeper than allowed
  kBadStream,       ///< the bits that pad the last byte are not zero
  kLengthMismatch,  ///< whole bytes follow the last coded byte: the stream holds more data
                    ///< than its header's length says
  kTooLarge,        ///< the decoded length is larger than the caller allows
  kBadCheck,        ///< the decoded data does not match the stream's check value
};

/// How many errors there are: Error values run from 0 to kErrorCount - 1 (kBadCheck is the last).
inline constexpr int kErrorCount = static_cast<int>(Error::kBadCheck) + 1;

/// A short stable name for `error`, such as "truncated"; "unknown error" for a value out of
/// range.
const char* ErrorName(Error error);
/// A sentence describing `error`, for messages to the user.
const char* ErrorMessage(Error error);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_ERRORS_H_
