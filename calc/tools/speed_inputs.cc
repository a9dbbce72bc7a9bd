// Writes the texts of the kit's speed table (calc/README.md) into a folder, for
// calc/tools/speed_table.py: each as a plain text file in grammar/ (for quorvel to compress with
// our compressor) and in order0/ compressed in the order-0 methods and laid out as quorvel lays
// out a variable (which our compressor leaves for the grammar ones on these texts).
//
//   qv_speed_inputs FOLDER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "huffman/huffman.h"
#include "kit_cases.h"
#include "mktext/maker.h"
#include "mktext/name.h"
#include "textfile/text_file.h"

namespace {

// The texts of the table, by their name in calc_test::Texts(), and the variable name each gets.
constexpr const char* kTexts[][2] = {{"notes.92t", "notes"},
                                     {"fr_true_man.bin", "trueman"},
                                     {"fr_faq_forum.bin", "faqforum"},
                                     {"fr_tar_man.bin", "tarman"}};

bool Write(const std::filesystem::path& path, const calc_test::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_speed_inputs FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder / "grammar");
  std::filesystem::create_directories(folder / "order0");
  const std::vector<calc_test::Named> texts = calc_test::Texts();
  for (const auto& [name, var_name] : kTexts) {
    const std::string wanted = name;  // Clang 14 cannot capture a structured binding
    auto text = std::find_if(texts.begin(), texts.end(),
                             [&](const calc_test::Named& t) { return t.name == wanted; });
    if (text == texts.end()) {
      std::fprintf(stderr, "qv_speed_inputs: no text %s\n", name);
      return 1;
    }
    const calc_test::Bytes& data = text->data;
    const calc_test::Bytes variable =
        calc_test::Variable(huffman::Compress(data, huffman::Methods::kOrder0),
                            static_cast<std::uint16_t>(data[0] << 8 | data[1]));
    const std::string file = std::string(var_name) + ".92t";
    if (!Write(folder / "grammar" / file,
               textfile::BuildTextFile(textfile::Model::kTi92, mktext::kDefaultFolder, var_name,
                                       mktext::kComment, data)) ||
        !Write(folder / "order0" / file,
               textfile::BuildTextFile(textfile::Model::kTi92, mktext::kDefaultFolder, var_name,
                                       mktext::kComment, variable))) {
      std::fprintf(stderr, "qv_speed_inputs: cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
