/*
 * Splits a text variable's body into lines. The frame is cut off by the span's length alone; the
 * size field is not read.
 */
#include "textfile/lines.h"

#include "textfile/frame.h"

namespace textfile {

std::vector<std::string> TextLines(Bytes variable_data) {
  std::vector<std::string> lines;
  if (variable_data.size() < kFrameHead + kFrameTail) return lines;
  Bytes text = variable_data.subspan(kFrameHead, variable_data.size() - kFrameHead - kFrameTail);
  std::string line;
  auto finish = [&lines](std::string& l) {
    // substr(1) would throw on an empty string.
    lines.push_back(l.empty() ? l : l.substr(1));  // drop the command character
    l.clear();
  };
  for (std::uint8_t c : text) {
    if (c == kLineSeparator) {
      finish(line);
    } else if (c != kBodyEnd) {
      line.push_back(static_cast<char>(c));
    }
  }
  // The last line has no separator after it.
  finish(line);
  return lines;
}

}  // namespace textfile
