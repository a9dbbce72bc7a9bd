// What quorvel and unquorvel make of a text file's bytes, apart from any disk or process: what
// they refuse, what goes to the compressor, and the new file, built and checked. The programs
// run these steps around the compressor's process and the file system (converter.cc,
// restore.cc), the web page around huffman::Compress in memory.
#ifndef QUORVEL_CONVERT_CONVERSION_H_
#define QUORVEL_CONVERT_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/outcome.h"
#include "textfile/layout.h"

namespace convert {

using textfile::Bytes;

/// No calculator text comes near this; larger files are refused without being read.
inline constexpr std::size_t kMaxTextFileLength = 1 << 20;

/// Refuses a text file of `length` bytes when it is larger than kMaxTextFileLength.
Outcome CheckTextLength(std::uint64_t length);

/// Finds the frame of the text file `file` (FindTextLayout) into *layout; refuses a file whose
/// length CheckTextLength refuses, or that holds no whole text.
Outcome LayOutText(Bytes file, textfile::TextLayout* layout);

/// What quorvel takes of a text file: views into the file, which must outlive them.
struct CompressionPlan {
  Bytes header;         ///< up to the data marker; the new file keeps it
  Bytes variable_data;  ///< size field through end tag: what the compressor compresses
};

/// quorvel's plan for `file`, laid out as `layout` (LayOutText): refused when the text is
/// compressed already, as quorvel compresses.
Outcome PlanCompression(Bytes file, const textfile::TextLayout& layout, CompressionPlan* plan);

/// Refuses a compressor output that no compressed text can hold: empty, or longer than
/// textfile::kMaxCompressedLength.
Outcome AcceptOutput(Bytes output);

/// The new file of the text that `plan` was made of, built around the compressor's `output`
/// (which AcceptOutput must accept) and checked as CheckCompressedFile checks it: into *file
/// when done.
Outcome FinishCompression(const CompressionPlan& plan, Bytes output,
                          std::vector<std::uint8_t>* file);

/// What unquorvel makes of a compressed text file.
struct Restoration {
  std::vector<std::uint8_t> file;  ///< the original file, checked as CheckRestoredFile checks it
  /// Whether the compressed data carried a check value that the decoded text matched
  /// (DecodeCompressedText): without one, damage may have decoded to a wrong text.
  bool checked = false;
};

/// unquorvel's restored file of `file`, laid out as `layout` (LayOutText), into *restored;
/// refused when `file` is not a compressed text as quorvel writes it.
Outcome RestoreFile(Bytes file, const textfile::TextLayout& layout, Restoration* restored);

}  // namespace convert

#endif  // QUORVEL_CONVERT_CONVERSION_H_
