/*
 * Looks up each model's strings in one constant table, and finds a model by comparing short names
 * exactly, case included.
 */
#include "textfile/model.h"

#include <cstddef>

namespace textfile {
namespace {

struct ModelInfo {
  std::string_view signature;
  std::string_view extension;
  std::string_view name;
};

// Indexed by the enumerator's value, so the rows must keep the order of Model. The last two share
// a signature, which therefore cannot tell them apart.
constexpr ModelInfo kInfo[] = {
    {"**TI92**", ".92t", "ti92"},
    {"**TI89**", ".89t", "ti89"},
    {"**TI92P*", ".9xt", "ti92p"},
    {"**TI92P*", ".v2t", "v200"},
};

const ModelInfo& InfoOf(Model model) { return kInfo[static_cast<std::size_t>(model)]; }

}  // namespace

std::string_view Signature(Model model) { return InfoOf(model).signature; }

std::string_view TextExtension(Model model) { return InfoOf(model).extension; }

std::string_view ModelName(Model model) { return InfoOf(model).name; }

std::optional<Model> ModelNamed(std::string_view name) {
  for (Model model : kModels) {
    if (ModelName(model) == name) return model;
  }
  return std::nullopt;
}

}  // namespace textfile
