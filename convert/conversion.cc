/*
 * Turns the bytes of a text file into its compressed or restored form, entirely in memory. Both
 * directions start with LayOutText; compression then goes through PlanCompression and
 * FinishCompression, with the compressor run by the caller in between, while restoring needs only
 * RestoreFile. A new file reaches the caller only after it has been checked.
 */
#include "convert/conversion.h"

#include <string>
#include <utility>

#include "convert/compressed.h"
#include "textfile/compressed.h"
#include "textfile/text_file.h"

namespace convert {

// The limit itself is accepted: 1048576 bytes pass, 1048577 are refused with that number as the
// detail.
Outcome CheckTextLength(std::uint64_t length) {
  if (length > kMaxTextFileLength) return {Reason::kTooLarge, std::to_string(length)};
  return {};
}

Outcome LayOutText(Bytes file, textfile::TextLayout* layout) {
  // The length comes first, so an oversized file is never scanned for a marker.
  if (Outcome length = CheckTextLength(file.size()); !length.ok()) return length;
  textfile::LayoutError error = textfile::FindTextLayout(file, layout);
  if (error != textfile::LayoutError::kNone) return {Reason::kBadLayout, textfile::Describe(error)};
  return {};
}

// Here a successful decode is the refusal, and a failed one lets the text through; its reason in
// `why` is dropped. *plan is set only on success.
Outcome PlanCompression(Bytes file, const textfile::TextLayout& layout, CompressionPlan* plan) {
  std::vector<std::uint8_t> decoded;
  std::string why;
  // Compressing it again would hide the text behind two layers the viewer cannot read.
  if (DecodeCompressedText(file, layout, &decoded, &why)) return {Reason::kAlreadyCompressed};
  *plan = {file.first(layout.header_end), textfile::VariableData(file, layout)};
  return {};
}

Outcome AcceptOutput(Bytes output) {
  if (output.empty()) return {Reason::kEmptyOutput};
  if (output.size() > textfile::kMaxCompressedLength) return {Reason::kOutputTooLarge};
  return {};
}

Outcome FinishCompression(const CompressionPlan& plan, Bytes output,
                          std::vector<std::uint8_t>* file) {
  // Cleared first, so that a refusal leaves no earlier result behind.
  file->clear();
  if (Outcome accepted = AcceptOutput(output); !accepted.ok()) return accepted;
  const Bytes data = plan.variable_data;
  // The plan's data must hold at least its two-byte size field, which becomes the original-size
  // field.
  std::vector<std::uint8_t> built =
      textfile::BuildCompressedFile(plan.header, {data[0], data[1]}, output);
  if (Outcome checked = CheckCompressedFile(built, output, data); !checked.ok()) return checked;
  *file = std::move(built);
  return {};
}

Outcome RestoreFile(Bytes file, const textfile::TextLayout& layout, Restoration* restored) {
  restored->file.clear();
  std::vector<std::uint8_t> data;
  std::string why;
  if (!DecodeCompressedText(file, layout, &data, &why, &restored->checked)) {
    return {Reason::kNotCompressed, why};
  }
  std::vector<std::uint8_t> original =
      textfile::BuildUncompressedFile(file.first(layout.header_end), data);
  // The file is handed over only after this check; until then restored->file stays empty.
  if (Outcome checked = CheckRestoredFile(original, data); !checked.ok()) return checked;
  restored->file = std::move(original);
  return {};
}

}  // namespace convert
