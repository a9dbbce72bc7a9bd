/*
 * Completes a typed name and derives its backup name, measuring only the last component.
 */
#include "convert/names.h"

#include "platform/names.h"

namespace convert {

std::string CompleteName(std::string_view name) {
  std::string completed(name);
  const std::string_view leaf = platform::LastComponent(name);
  if (leaf.size() < 4 || leaf[leaf.size() - 4] != '.') completed += ".92t";
  return completed;
}

std::string BackupName(std::string_view completed) {
  const std::size_t leaf = platform::LastComponent(completed).size();
  // A component under three characters is dropped whole, so the cut never reaches the folder.
  return std::string(completed.substr(0, completed.size() - (leaf < 3 ? leaf : 3))) + "bak";
}

}  // namespace convert
