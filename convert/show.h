// The text display of unquorvel /c: a text, compressed or not, as UTF-8 lines.
#ifndef QUORVEL_CONVERT_SHOW_H_
#define QUORVEL_CONVERT_SHOW_H_

#include <string_view>

#include "convert/services.h"

namespace convert {

/// Writes the text of the file that `name` names to standard output as UTF-8 lines; touches no
/// file. A compressed file is shown only when it passes every check of unquorvel (a damaged
/// one is refused with its reason); an uncompressed text is shown as it stands. Failures go to
/// standard error. True when shown.
bool ShowFile(std::string_view name, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_SHOW_H_
