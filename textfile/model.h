// The calculators of the family whose files hold the same text variable under the same header,
// told apart by the header's signature and, as the calculator file library names them, by the
// file's extension: the TI-92 (.92t), the TI-89 (.89t), the TI-92 Plus (.9xt) and the V200
// (.v2t, with the TI-92 Plus's signature).
#ifndef QUORVEL_TEXTFILE_MODEL_H_
#define QUORVEL_TEXTFILE_MODEL_H_

#include <optional>
#include <string_view>

namespace textfile {

enum class Model { kTi92, kTi89, kTi92Plus, kV200 };

inline constexpr Model kModels[] = {Model::kTi92, Model::kTi89, Model::kTi92Plus, Model::kV200};

/// The eight bytes at the start of the model's files.
std::string_view Signature(Model model);

/// The extension of the model's text files, with its '.': ".92t", ".89t", ".9xt", ".v2t".
std::string_view TextExtension(Model model);

/// The model's short name, as mktext's --model takes it: "ti92", "ti89", "ti92p", "v200".
std::string_view ModelName(Model model);

/// The model of a short name, if it is one.
std::optional<Model> ModelNamed(std::string_view name);

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_MODEL_H_
