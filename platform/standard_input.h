// The program's standard input, read whole, as bytes (on Windows too, where it is otherwise
// read as text).
#ifndef QUORVEL_PLATFORM_STANDARD_INPUT_H_
#define QUORVEL_PLATFORM_STANDARD_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

/// Reads standard input to its end, at most `limit` bytes: kTooLarge beyond that.
Status ReadStandardInput(std::size_t limit, std::vector<std::uint8_t>* data, std::string* err);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_STANDARD_INPUT_H_
