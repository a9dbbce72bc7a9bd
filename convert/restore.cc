#include "convert/restore.h"

#include <algorithm>
#include <vector>

#include "convert/compressed.h"
#include "convert/conversion.h"
#include "convert/replace.h"

namespace convert {
Outcome RestoreText(TextReplacement& text, const Services& services) {
  Outcome step = text.Read("Restoring");
  if (!step.ok()) return step;
  Restoration restored;
  if (!(step = RestoreFile(text.file(), text.layout(), &restored)).ok()) return step;
  const std::vector<std::uint8_t>& original = restored.file;
  // A backup that is already the original may be what quorvel left.
  const auto is_original = [&original](Bytes backup) {
    return std::equal(backup.begin(), backup.end(), original.begin(), original.end());
  };
  // A text that nothing checked is no reason to delete the only other copy of it.
  if (!restored.checked) text.KeepBackup();
  if (!(step = text.ClearTheWay({}, is_original)).ok()) return step;
  if (!(step = text.WriteNewFile(original)).ok()) return step;
  services.console.Out(restored.checked ? " Done\n"
                                        : " Done" + UncheckedNote(text.backup()) + "\n");
  return {};
}

}  // namespace convert
