// web_screens FILE WIDTH HEIGHT KEYS: the screens that the page must show of the calculator text
// file FILE (compressed or not) for KEYS (viewer-demo's keys), laid out here by the viewer's
// rules written again (calc/viewer_layout.h) over what our decoder gives, each row in UTF-8 as
// the page writes out the screen's text: "screen S line L[ last]", then a line for each row.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "convert/compressed.h"
#include "textfile/charset.h"
#include "textfile/layout.h"
#include "viewer_layout.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: web_screens FILE WIDTH HEIGHT KEYS\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  textfile::TextLayout layout;
  if (textfile::FindTextLayout(file, &layout) != textfile::LayoutError::kNone) {
    std::cerr << "web_screens: " << argv[1] << ": not a calculator text file\n";
    return 1;
  }
  std::vector<std::uint8_t> data;
  std::string why;
  if (!convert::DecodeCompressedText(file, layout, &data, &why)) {
    const textfile::Bytes plain = textfile::VariableData(file, layout);
    data.assign(plain.begin(), plain.end());
  }
  // The lines: after the size field and the cursor, up to the closing 00 and the end tag.
  const calc_test::Bytes body(data.begin() + 4, data.end() - 2);
  std::istringstream shown(
      calc_test::Expected(body, std::stoul(argv[2]), std::stoul(argv[3]), argv[4]));
  for (std::string row; std::getline(shown, row);) {
    if (row.starts_with("screen ")) {
      // After a jump the screens count from its own: the page shows the number alone.
      if (row.starts_with("screen +")) row.erase(7, 1);
      std::cout << row << "\n";
    } else if (row[0] == '~') {
      std::cout << "\n";
    } else {
      // '=' and the line's command character, or '+'.
      std::cout << textfile::CalculatorToUtf8(row.substr(row[0] == '=' ? 2 : 1)) << "\n";
    }
  }
  return 0;
}
