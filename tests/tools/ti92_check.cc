/*
 * Parses one-variable files by hand and builds text data, so that the library's reading can be
 * held against the raw bytes. CheckWithTifiles lets ReadWithTifiles read the path first, then
 * loads the same file itself, passes the bytes to CheckLayout and compares data and checksums.
 * CheckLayout goes from header to checksum, and its earlier tests keep the later reads in range,
 * so their order matters. A failure is false plus a reason in *why.
 */
#include "tests/tools/ti92_check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace tools {
namespace {

constexpr std::size_t kOffsetField = 0x3C;  // entry table: offset of the variable's data
constexpr std::uint8_t kEndTag = 0xE0;

// Zero-fills to `digits` but never cuts a wider value: Hex(0x52, 4) gives 0x0052.
std::string Hex(unsigned long value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*lX", digits, value);
  return text;
}

// Does no range check: the caller must know that at + 3 lies inside `b`.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool Fail(std::string* why, std::string text) {
  *why = std::move(text);
  return false;
}

}  // namespace

bool CheckLayout(std::span<const std::uint8_t> file, Layout* layout, std::string* why) {
  const std::size_t len = file.size();
  if (len < kOffsetField + 4) {
    return Fail(why, "only " + std::to_string(len) + " bytes: too short for a TI-92 file header");
  }
  const std::size_t off = Le32(file, kOffsetField);
  // Six bytes are needed on each side: file size and marker before `off`, reserved word and size
  // field from it. `off > len` is tested first because the unsigned len - off would wrap.
  if (off < 6 || off > len || len - off < 6) {
    return Fail(why, "the header's data offset " + Hex(off, 4) + " lies outside the file of " +
                         std::to_string(len) + " bytes");
  }
  if (file[off - 2] != 0xA5 || file[off - 1] != 0x5A) {
    return Fail(why, "no data marker A5 5A just before the data offset " + Hex(off, 4));
  }
  const std::uint32_t file_size = Le32(file, off - 6);
  if (file_size != len) {
    return Fail(why, "the file-size field says " + std::to_string(file_size) +
                         " bytes, the file has " + std::to_string(len));
  }
  for (std::size_t i = off; i < off + 4; ++i) {
    if (file[i] != 0) {
      return Fail(why, "the reserved word after the data marker is not four zero bytes");
    }
  }
  const std::uint16_t size = static_cast<std::uint16_t>(file[off + 4] << 8 | file[off + 5]);
  // With off = 82 and size = 5, the counted bytes are 88 to 92, end is 93 and the file must be 95
  // bytes long.
  const std::size_t end = off + 6 + size;
  if (size == 0) return Fail(why, "the size field is 0: the variable has no end tag");
  // Must precede the end-tag and checksum reads, which rely on end + 2 <= len.
  if (end + 2 > len) {
    return Fail(why, "the size field (" + std::to_string(size) +
                         ") runs past the end of the file: it needs " + std::to_string(end + 2) +
                         " bytes with the checksum, the file has " + std::to_string(len));
  }
  if (file[end - 1] != kEndTag) {
    return Fail(why, "the last byte that the size field counts (offset " + Hex(end - 1, 4) +
                         ") is " + Hex(file[end - 1], 2) + ", not the end tag 0xE0");
  }
  if (end + 2 != len) {
    return Fail(why, std::to_string(len - end - 2) + " bytes follow the checksum");
  }
  std::uint16_t sum = 0;
  // The size field's own two bytes are summed too. An empty text, 00 05 00 01 20 00 E0, sums to
  // 0x0106.
  for (std::size_t i = off + 4; i < end; ++i) sum = static_cast<std::uint16_t>(sum + file[i]);
  // Filled before the checksum test, so a caller still gets both sums on a mismatch; earlier
  // failures leave *layout untouched.
  layout->data_offset = off;
  layout->end = end;
  layout->size_field = size;
  // Low byte first, unlike the size field: 0x0106 is stored as 06 01.
  layout->stored_checksum = static_cast<std::uint16_t>(file[end] | file[end + 1] << 8);
  layout->computed_checksum = sum;
  if (layout->stored_checksum != sum) {
    return Fail(why, "the stored checksum is " + Hex(layout->stored_checksum, 4) +
                         ", the bytes from the size field through the end tag sum to " +
                         Hex(sum, 4));
  }
  return true;
}

bool BuildTextData(const std::vector<std::string>& lines, std::vector<std::uint8_t>* data,
                   std::string* why) {
  std::vector<std::uint8_t> out = {0, 0, 0x00, 0x01};  // size, patched below; cursor
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (lines[i].find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
      return Fail(why, "line " + std::to_string(i + 1) + " holds a byte 0x0D or 0x00");
    }
    // Lines "A" and "B" give 00 09 00 01 20 41 0D 20 42 00 E0.
    if (i > 0) out.push_back(0x0D);
    out.push_back(' ');
    out.insert(out.end(), lines[i].begin(), lines[i].end());
  }
  if (lines.empty()) out.push_back(' ');  // the calculator's empty text still has one line
  out.push_back(0x00);
  out.push_back(kEndTag);
  // The size field does not count its own two bytes.
  const std::size_t size = out.size() - 2;
  if (size > 0xFFFF) {
    return Fail(why, "the text needs " + std::to_string(size) +
                         " bytes of data, more than the size field can count (65535)");
  }
  out[0] = static_cast<std::uint8_t>(size >> 8);
  out[1] = static_cast<std::uint8_t>(size);
  *data = std::move(out);
  return true;
}

bool CheckWithTifiles(const std::string& path, std::string* why, Variable* var,
                      std::string_view read_as) {
  Variable read;
  if (!ReadWithTifiles(path, &read, why, read_as)) return false;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return Fail(why, "cannot read " + path);
  Layout layout;
  if (!CheckLayout(file, &layout, why)) return false;
  // Starts at the size field, past the reserved word, to match what Variable::data holds.
  const std::span<const std::uint8_t> on_disk =
      std::span(file).subspan(layout.data_offset + 4, layout.end - layout.data_offset - 4);
  // The four-iterator form also fails on different lengths.
  if (!std::equal(on_disk.begin(), on_disk.end(), read.data.begin(), read.data.end())) {
    return Fail(why, "the library read " + std::to_string(read.data.size()) +
                         " bytes of variable data that differ from the " +
                         std::to_string(on_disk.size()) + " bytes on disk");
  }
  // CheckLayout has already shown that the file's two sums agree, so passing here means all four
  // are equal.
  if (read.stored_checksum != layout.stored_checksum || read.checksum != layout.computed_checksum) {
    return Fail(why, "the library read the checksum " + Hex(read.stored_checksum, 4) +
                         " and computed " + Hex(read.checksum, 4) + ", the file stores " +
                         Hex(layout.stored_checksum, 4));
  }
  if (var != nullptr) *var = std::move(read);
  return true;
}

}  // namespace tools
