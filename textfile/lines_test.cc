/*
 * Runs TextLines over whole variable data, frame included, and compares the lines it returns. The
 * cases fix the edge between no lines and one empty line: six bytes are a complete frame and give
 * one empty line, five bytes give none.
 */
#include "textfile/lines.h"

#include <gtest/gtest.h>

namespace textfile {
namespace {

using V = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Separators divide lines, they do not end them, so two of them give three lines.
TEST(TextLines, SplitsAtTheSeparatorAndDropsEachCommandCharacter) {
  struct Case {
    const char* why;
    V data;
    Lines lines;
  } cases[] = {
      {"two lines", {0, 9, 0, 1, ' ', 'a', 'b', 0x0D, ' ', 'c', 0x00, 0xE0}, {"ab", "c"}},
      {"one empty line, as the editor makes it", {0, 5, 0, 1, ' ', 0x00, 0xE0}, {""}},
      {"an empty line between two",
       {0, 9, 0, 1, ' ', 'a', 0x0D, ' ', 0x0D, ' ', 0, 0xE0},
       {"a", "", ""}},
      {"another command character", {0, 7, 0, 1, 'P', 'x', 'y', 0x00, 0xE0}, {"xy"}},
      {"an E0 inside the text is a character", {0, 6, 0, 1, ' ', 0xE0, 0x00, 0xE0}, {"\xE0"}},
      {"a frame with no body", {0, 4, 0, 1, 0x00, 0xE0}, {""}},
      {"too short for a frame", {0, 3, 0, 1, 0xE0}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextLines(c.data), c.lines) << c.why;
}

}  // namespace
}  // namespace textfile
