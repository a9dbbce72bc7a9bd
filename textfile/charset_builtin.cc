// The calculator's character set from a table of the program's own, for builds without the
// calculator charset library. The table is the library's, and a test keeps the two equal.
#include "textfile/charset.h"

namespace textfile {
namespace {

#include "textfile/charset_table.inc"

}  // namespace

std::string CalculatorToUtf8(std::string_view line) {
  std::string utf8;
  utf8.reserve(line.size() * 2);
  for (char c : line) utf8 += kCalculatorCharset[static_cast<unsigned char>(c)];
  return utf8;
}

}  // namespace textfile
