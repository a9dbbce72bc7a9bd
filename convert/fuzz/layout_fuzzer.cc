// The layout rules on any file: finding the header and the variable data never reads outside the
// file, and what it finds is consistent; a compressed form built around it has the length and
// checksum the layout promises, and is found again where it was put.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "convert/compressed.h"
#include "textfile/layout.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "layout fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  textfile::Bytes file(data, size);
  textfile::TextLayout layout;
  if (textfile::FindTextLayout(file, &layout) != textfile::LayoutError::kNone) return 0;
  Check(layout.header_end >= 6, "no room for the file-size field");
  Check(file[layout.header_end - 2] == 0xA5 && file[layout.header_end - 1] == 0x5A,
        "header does not end with the marker");
  Check(layout.data_begin == layout.header_end + 4, "reserved word skipped wrongly");
  Check(layout.data_end <= size && layout.data_end > layout.data_begin + 1, "data out of range");
  Check(file[layout.data_end - 1] == 0xE0, "data does not end at an end tag");

  // Whatever the bytes, recognising a compressed text answers without crashing.
  std::vector<std::uint8_t> decoded;
  std::string why;
  convert::DecodeCompressedText(file, layout, &decoded, &why);

  textfile::Bytes header = file.first(layout.header_end);
  textfile::Bytes variable = file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
  textfile::Bytes payload = variable.first(std::min<std::size_t>(variable.size(), 4096));
  std::vector<std::uint8_t> built =
      textfile::BuildCompressedFile(header, {variable[0], variable[1]}, payload);
  Check(built.size() == header.size() + payload.size() + textfile::kCompressedOverhead,
        "compressed length");
  // A header that holds an earlier data marker can make that one consistent in the new file;
  // the rebuilt layout is only promised for a header with one marker.
  if (textfile::ScanForMarker(header, 0) != header.size()) return 0;
  textfile::TextLayout again;
  Check(textfile::FindTextLayout(built, &again) == textfile::LayoutError::kNone,
        "compressed form not found again");
  Check(again.data_end + 2 == built.size(), "compressed form's end tag not where it was put");
  std::uint16_t stored = static_cast<std::uint16_t>(built[built.size() - 2] | built.back() << 8);
  Check(stored == textfile::Checksum(textfile::Bytes(built).subspan(
                      again.data_begin, again.data_end - again.data_begin)),
        "checksum");

  return 0;
}
