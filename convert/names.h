// The names a text and its backup have: quorvel's completion of a typed name and its backup
// name, by the last component of the name.
#ifndef QUORVEL_CONVERT_NAMES_H_
#define QUORVEL_CONVERT_NAMES_H_

#include <string>
#include <string_view>

#include "textfile/byte_order.h"

namespace convert {

using textfile::Bytes;

/// Appends ".92t" unless the name's last component is at least four characters long with a
/// '.' fourth from its end.
std::string CompleteName(std::string_view name);

/// The completed name with the last three characters of its last component replaced by "bak":
/// always in the same folder as the text.
std::string BackupName(std::string_view completed);

}  // namespace convert

#endif  // QUORVEL_CONVERT_NAMES_H_
