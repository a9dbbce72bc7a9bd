// Compressing any input and decoding the stream gives the input back, in a stream at most three
// bytes longer than the input (the format byte and the check value), of a method that carries a
// check value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> stream = huffman::Compress({data, size});
  if (stream.size() > size + 3 ||
      !huffman::CarriesCheck(static_cast<huffman::Method>(stream[0] & 0xF))) {
    std::fprintf(stderr, "%zu bytes became a stream of %zu\n", size, stream.size());
    std::abort();
  }
  std::vector<std::uint8_t> back;
  huffman::Error error = huffman::Decompress(stream, &back);
  if (error != huffman::Error::kOk) {
    std::fprintf(stderr, "our own stream refused: %s\n", huffman::ErrorName(error));
    std::abort();
  }
  if (back.size() != size || !std::equal(back.begin(), back.end(), data)) {
    std::fprintf(stderr, "corruption: the round trip changed the data\n");
    std::abort();
  }
  return 0;
}
