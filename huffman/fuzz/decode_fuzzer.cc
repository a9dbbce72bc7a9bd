// Any bytes given to the decoder give an error or a result within the limit, never a crash or
// a read outside the stream, and the reference decoder of the format document agrees: the same
// bytes, or a refusal; so does the decoder of pieces that `huffman -d` uses. When a stream
// decodes, compressing the result and decoding that gives the result again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "huffman/huffman.h"
#include "huffman/testing/reference_decoder.h"

namespace {

// What StreamDecoder gives of `stream`, in pieces of a few KB; false when it refuses it.
bool DecodeInPieces(const std::vector<std::uint8_t>& stream, std::uint64_t limit,
                    std::vector<std::uint8_t>* out) {
  huffman::StreamDecoder decoder(stream);
  if (decoder.Start(limit) != huffman::Error::kOk) return false;
  std::vector<std::uint8_t> piece(3000);
  for (std::size_t got = 1; got != 0;) {
    if (decoder.Read(piece, &got) != huffman::Error::kOk) return false;
    out->insert(out->end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kLimit = 1 << 20;
  static std::vector<std::uint8_t> reference(kLimit);
  const std::vector<std::uint8_t> stream(data, data + size);
  std::vector<std::uint8_t> out = {1};
  huffman::Error error = huffman::Decompress(stream, &out, kLimit);
  long long got = huffman::ReferenceDecoder(stream).Decode(reference);
  std::vector<std::uint8_t> pieces;
  const bool in_pieces = DecodeInPieces(stream, kLimit, &pieces);
  if (in_pieces != (error == huffman::Error::kOk) || (in_pieces && pieces != out)) {
    std::fprintf(stderr, "the decoder of pieces %s what the whole decoder %s\n",
                 in_pieces ? "accepts" : "refuses", huffman::ErrorName(error));
    std::abort();
  }
  if (error != huffman::Error::kOk) {
    if (!out.empty()) {
      std::fprintf(stderr, "output left behind an error (%s)\n", huffman::ErrorName(error));
      std::abort();
    }
    if (error != huffman::Error::kTooLarge && got >= 0) {
      std::fprintf(stderr, "refused (%s), but the reference decodes %lld bytes\n",
                   huffman::ErrorName(error), got);
      std::abort();
    }
    return 0;
  }
  if (out.size() > kLimit) {
    std::fprintf(stderr, "output of %zu bytes past the limit\n", out.size());
    std::abort();
  }
  if (got != static_cast<long long>(out.size()) ||
      !std::equal(out.begin(), out.end(), reference.begin())) {
    std::fprintf(stderr, "decoded %zu bytes; the reference %lld, or other bytes\n", out.size(),
                 got);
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
