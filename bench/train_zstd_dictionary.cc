// Makes the zstd dictionary that the benchmark's "zstd -19 with a dictionary" row uses, from
// the text bodies that bench/make_zstd_dictionary.py prepares: the texts the built-in grammar
// was made from, so that zstd gets the same knowledge of the languages as our format has. The
// dictionary is what ZDICT_trainFromBuffer makes of them, each body one sample.
//
//   train_zstd_dictionary OUT CAPACITY BODY...
#include <zdict.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: train_zstd_dictionary OUT CAPACITY BODY...\n");
    return 2;
  }
  const std::size_t capacity = std::stoul(argv[2]);
  std::vector<char> samples;
  std::vector<std::size_t> sizes;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<char> body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      std::perror(argv[i]);
      return 1;
    }
    samples.insert(samples.end(), body.begin(), body.end());
    sizes.push_back(body.size());
  }
  std::vector<char> dictionary(capacity);
  std::size_t size = ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), samples.data(),
                                           sizes.data(), static_cast<unsigned>(sizes.size()));
  if (ZDICT_isError(size) != 0) {
    std::fprintf(stderr, "ZDICT_trainFromBuffer: %s\n", ZDICT_getErrorName(size));
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(dictionary.data(), 1, size, out) != size ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu samples, %zu bytes; dictionary of %zu bytes, id %u\n", sizes.size(),
              samples.size(), size, ZDICT_getDictID(dictionary.data(), size));
  return 0;
}
