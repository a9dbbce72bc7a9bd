#include "convert/restore.h"

#include <algorithm>
#include <vector>

#include "convert/compressed.h"
#include "convert/replace.h"
#include "textfile/text_file.h"

namespace convert {
Outcome RestoreText(TextReplacement& text, const Services& services) {
  Outcome step = text.Read("Restoring");
  if (!step.ok()) return step;
  std::vector<std::uint8_t> data;
  std::string why;
  bool checked = false;
  if (!DecodeCompressedText(text.file(), text.layout(), &data, &why, &checked)) {
    return {Reason::kNotCompressed, why};
  }
  const std::vector<std::uint8_t> original = textfile::BuildUncompressedFile(text.header(), data);
  // A backup that is already the original may be what quorvel left.
  const auto is_original = [&original](Bytes backup) {
    return std::equal(backup.begin(), backup.end(), original.begin(), original.end());
  };
  // A text that nothing checked is no reason to delete the only other copy of it.
  if (!checked) text.KeepBackup();
  if (!(step = text.ClearTheWay({}, is_original)).ok()) return step;
  step = text.WriteNewFile(original, [&data](Bytes file) { return CheckRestoredFile(file, data); });
  if (!step.ok()) return step;
  services.console.Out(checked ? " Done\n" : " Done" + UncheckedNote(text.backup()) + "\n");
  return {};
}

}  // namespace convert
