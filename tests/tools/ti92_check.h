// Test support: builds, reads and checks one-variable TI-92 files (.92t) with the calculator file
// library (libtifiles), so that the files our converter writes are judged by code nobody here
// wrote. Every function that needs the library fails with a reason when the build has no
// library; tests call TifilesAvailable() first and skip.
#ifndef QUORVEL_TESTS_TOOLS_TI92_CHECK_H_
#define QUORVEL_TESTS_TOOLS_TI92_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

/// Where the parts of a one-variable TI-92 file lie, as CheckLayout found them.
struct Layout {
  std::size_t data_offset = 0;   ///< the reserved word's first byte, as the header's entry gives it
  std::size_t end = 0;           ///< one past the end tag, where the checksum starts
  std::uint16_t size_field = 0;  ///< bytes after the size field through the end tag
  std::uint16_t stored_checksum = 0;
  std::uint16_t computed_checksum = 0;  ///< sum of the size field through the end tag, mod 65536
};

/// Checks the layout of a one-variable TI-92 file from its bytes alone: the entry's data offset
/// (header byte 0x3C, little-endian) follows the data marker A5 5A, in front of which the
/// file-size field holds the file's true length; four zero bytes; a big-endian size field that
/// ends at an 0xE0 end tag; then the stored checksum, which must equal the sum of the bytes from
/// the size field through the end tag; and nothing after it. An uncompressed and a compressed
/// text variable both have this layout. On failure *why says which part is wrong.
bool CheckLayout(std::span<const std::uint8_t> file, Layout* layout, std::string* why);

/// Builds a text variable's data as the calculator stores it from lines already in the
/// calculator's character set: big-endian size field, cursor position (start of the text), each
/// line led by the command character ' ' and the lines separated by 0x0D, then 0x00 and 0xE0.
/// Fails on a line that holds 0x0D or 0x00, or when the size does not fit 16 bits.
bool BuildTextData(const std::vector<std::string>& lines, std::vector<std::uint8_t>* data,
                   std::string* why);

/// What the library read from a file.
struct Variable {
  std::string folder;
  std::string name;  ///< in UTF-8
  std::uint8_t type = 0;
  std::string model;                  ///< the library's name of the model, such as "TI89"
  std::string type_name;              ///< the library's name of the type, such as "TEXT"
  std::vector<std::uint8_t> data;     ///< the variable data, size field through end tag
  std::uint16_t checksum = 0;         ///< as the library computed it
  std::uint16_t stored_checksum = 0;  ///< as the library read it from the file
};

/// True when the build has the calculator file library.
bool TifilesAvailable();

/// Reads a one-variable text file of the family with the library: a TI-92 (.92t), TI-89 (.89t),
/// TI-92 Plus (.9xt) or V200 (.v2t) file. The library takes the kind of file from the name's
/// extension and the model from the signature in it; the file must be of the model of its
/// extension (the V200's files have the TI-92 Plus's signature, and the library reads them as
/// TI-92 Plus files). A file of another name (TEXTE.TXT, a backup) is read through a temporary
/// copy with the extension `read_as`. Fails when the library refuses the file, when it is of
/// another model, or when it holds other than one variable. The library only warns about a
/// wrong checksum: *var holds both checksums for the caller to compare.
bool ReadWithTifiles(const std::string& path, Variable* var, std::string* why,
                     std::string_view read_as = ".92t");

/// The full check of a file that the converter writes or reads: the library accepts it, its
/// layout passes CheckLayout, and the library's data and both of its checksums agree with the
/// bytes on disk. *var, when given, receives what the library read.
bool CheckWithTifiles(const std::string& path, std::string* why, Variable* var = nullptr,
                      std::string_view read_as = ".92t");

/// Converts one line of UTF-8 text to the TI-92 character set with the library's converter
/// (à becomes 0xE0). Fails on text that is not UTF-8 or on a character that the calculator
/// cannot show.
bool Utf8ToTi92(std::string_view utf8, std::string* ti, std::string* why);

/// Writes `data` as a TI-92 text variable folder\name with the library's writer, with a fixed
/// comment so that the same input always gives the same file.
bool WriteTextWithTifiles(const std::string& path, const std::string& folder,
                          const std::string& name, std::span<const std::uint8_t> data,
                          std::string* why);

}  // namespace tools

#endif  // QUORVEL_TESTS_TOOLS_TI92_CHECK_H_
