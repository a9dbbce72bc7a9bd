// The file converter: turns one uncompressed .92t file into its compressed form through the
// external compressor, keeping the original as a backup unless told not to.
#ifndef QUORVEL_CONVERT_CONVERTER_H_
#define QUORVEL_CONVERT_CONVERTER_H_

#include <cstddef>
#include <string_view>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"

namespace convert {

/// The work files, in the current directory, and the compressor's command line.
inline constexpr std::string_view kExtractionFile = "IQFEZUSK.CPZ";
inline constexpr std::string_view kCompressorOutput = "NJKQIAOR.huf";
inline constexpr std::string_view kCompressorCommand = "huffman IQFEZUSK.CPZ NJKQIAOR.huf";
/// The new file is written under this name beside the file it replaces, then renamed.
inline constexpr std::string_view kNewFile = "QUORVEL.TMP";

/// A name fills at most this many bytes (its terminator makes 128).
inline constexpr std::size_t kMaxNameLength = 127;
/// No calculator text comes near this; larger files are refused without being read.
inline constexpr std::size_t kMaxTextFileLength = 1 << 20;

struct Services {
  platform::FileSystem& files;
  platform::CommandRunner& runner;
  platform::Console& console;
};

/// Converts the file that `name` names (".92t" appended when it has no extension), reporting
/// progress and failures on the console. A failure leaves the file as it was, under its own
/// name, and no work file behind. With `no_backup`, the backup is deleted once the new file is
/// complete and checked. Returns true when the file was converted (and, with `no_backup`, its
/// backup deleted).
bool ConvertFile(std::string_view name, bool no_backup, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_CONVERTER_H_
