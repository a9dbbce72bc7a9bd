// zlib's raw deflate (no zlib or gzip wrapper), the peer our compressor is measured against.
#ifndef QUORVEL_BENCH_ZLIB_CODEC_H_
#define QUORVEL_BENCH_ZLIB_CODEC_H_

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bench {

/// A raw deflate stream kept across calls, as a program that compresses many texts would keep
/// it: each call resets it instead of allocating it afresh.
class Deflater {
 public:
  /// `strategy` is Z_DEFAULT_STRATEGY or Z_HUFFMAN_ONLY; window 2^15, memory level 8.
  Deflater(int level, int strategy);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  /// Compresses `in` into *out (resized to the output). False, with *err set, on failure.
  bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out, std::string* err);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

/// The matching raw inflate stream, also reset between calls.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  /// Decompresses `in`, which must hold exactly `size` bytes once inflated, into *out.
  bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                  std::vector<std::uint8_t>* out, std::string* err);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

/// One-shot forms that set a stream up and tear it down on every call: what a program pays
/// that handles a single text per run.
bool DeflateOnce(int level, int strategy, std::span<const std::uint8_t> in,
                 std::vector<std::uint8_t>* out, std::string* err);
bool InflateOnce(std::span<const std::uint8_t> in, std::size_t size, std::vector<std::uint8_t>* out,
                 std::string* err);

}  // namespace bench

#endif  // QUORVEL_BENCH_ZLIB_CODEC_H_
