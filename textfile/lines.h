// The lines of a calculator text: each starts with a command character (' ' for plain text) and
// the lines are separated by 0x0D.
#ifndef QUORVEL_TEXTFILE_LINES_H_
#define QUORVEL_TEXTFILE_LINES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "textfile/byte_order.h"

namespace textfile {

inline constexpr std::uint8_t kLineSeparator = 0x0D;
/// The command character of a plain line, as the calculator's editor writes it.
inline constexpr std::uint8_t kPlainLine = ' ';

/// The lines of a text variable's data (frame.h), each without its leading command character,
/// in the calculator's character set. Data too short for a frame has no lines.
std::vector<std::string> TextLines(Bytes variable_data);

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_LINES_H_
