// The table that Windows builds use in place of the calculator charset library gives what the
// library gives, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "textfile/charset.h"

namespace textfile {
namespace {

#include "textfile/charset_table.inc"

TEST(CharsetTable, EveryByteAsTheLibraryShowsIt) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(kCalculatorCharset[b], CalculatorToUtf8(one))
        << "byte 0x" << std::hex << b << ": remake charset_table.inc with make_charset_table";
  }
}

TEST(CharsetTable, ALineIsItsBytesOneByOne) {
  // French with à (0xE0) and é (0xE9), the calculator's own symbols, and the two bytes that
  // the library shows as two code points each.
  const std::string line = "Voil\xE0 l'\xE9t\xE9 \x95\x97 \x9A\x9B \x80\xFF";
  std::string by_table;
  for (unsigned char c : line) by_table += kCalculatorCharset[c];
  EXPECT_EQ(by_table, CalculatorToUtf8(line));
}

}  // namespace
}  // namespace textfile
