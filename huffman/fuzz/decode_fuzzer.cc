// Any bytes given to the decoder give an error or a result within the limit, never a crash or
// a read outside the stream. When a stream decodes, compressing the result and decoding that
// gives the result again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "huffman/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kLimit = 1 << 20;
  std::vector<std::uint8_t> out = {1};
  huffman::Error error = huffman::Decompress({data, size}, &out, kLimit);
  if (error != huffman::Error::kOk) {
    if (!out.empty()) {
      std::fprintf(stderr, "output left behind an error (%s)\n", huffman::ErrorName(error));
      std::abort();
    }
    return 0;
  }
  if (out.size() > kLimit) {
    std::fprintf(stderr, "output of %zu bytes past the limit\n", out.size());
    std::abort();
  }
  std::vector<std::uint8_t> again;
  if (huffman::Decompress(huffman::Compress(out), &again, kLimit) != huffman::Error::kOk ||
      again != out) {
    std::fprintf(stderr, "a decoded result does not survive a round trip\n");
    std::abort();
  }
  return 0;
}
