// The viewer's core against the layout of its rules written again (viewer_layout.h), on any
// bytes as a text's lines: at a width and height drawn from the input, paged forward to the
// end, back to the start, and jumped, every screen it shows must be the layout's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "huffman/huffman.h"
#include "kit_cases.h"
#include "viewer_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const unsigned width = 1 + data[0] % QV_VIEW_MAX_WIDTH;
  const unsigned height = 1 + data[1] % 16;
  calc_test::Bytes text = calc_test::Text(std::string(data + 2, data + size));
  calc_test::Bytes variable = calc_test::Variable(
      huffman::Compress(text, data[0] & 0x80 ? huffman::Methods::kAll : huffman::Methods::kOrder0),
      static_cast<std::uint16_t>(text[0] << 8 | text[1]));
  const std::string keys = "NBj1/3l2s3nbj3/3l65535";
  qv_err err;
  std::string shown = calc_test::ShownByCore(variable, width, height, keys, &err);
  calc_test::Bytes body(text.begin() + 4, text.end() - 2);
  if (err || shown != calc_test::Expected(body, width, height, keys)) {
    std::fprintf(stderr, "the core, at %u x %u, showed otherwise than the layout: %d, %s\n", width,
                 height, static_cast<int>(err), qv_view_message(err));
    std::abort();
  }
  return 0;
}
