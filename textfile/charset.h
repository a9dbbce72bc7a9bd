// The calculator's character set, read through the calculator charset library.
#ifndef QUORVEL_TEXTFILE_CHARSET_H_
#define QUORVEL_TEXTFILE_CHARSET_H_

#include <string>
#include <string_view>

namespace textfile {

/// One line of text in the calculator's character set (no NUL inside), as UTF-8.
std::string CalculatorToUtf8(std::string_view line);

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_CHARSET_H_
