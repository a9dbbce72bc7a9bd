// The general compressors our format is measured against: zlib's deflate, zstd (alone and with
// a dictionary), brotli and xz's LZMA2, each at its strongest level. Each makes its leanest
// stream, as zlib's raw deflate does here: no frame magic, sizes, dictionary id or check that
// a container would add, so that the comparison is of the coding alone.
#ifndef QUORVEL_BENCH_PEERS_H_
#define QUORVEL_BENCH_PEERS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bench {

/// One peer, kept across calls (as a program that handles many texts keeps its state).
class Peer {
 public:
  virtual ~Peer() = default;
  /// What the report calls it ("zstd -19").
  virtual const char* Name() const = 0;
  /// The library that does the work, with its version ("zstd 1.5.4").
  virtual std::string Library() const = 0;
  /// Compresses `in` into *out (resized to the output). False, with *err set, on failure.
  virtual bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                        std::string* err) = 0;
  /// Decompresses `in`, which must give exactly `size` bytes, into *out (resized to them).
  virtual bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                          std::vector<std::uint8_t>* out, std::string* err) = 0;
};

/// zlib's raw deflate at `level` (its default strategy: string matching in a 32 KB window).
std::unique_ptr<Peer> MakeDeflate(int level);
/// zstd at `level`, and with `dictionary` (its raw bytes, as ZDICT makes them) unless empty.
std::unique_ptr<Peer> MakeZstd(int level, std::span<const std::uint8_t> dictionary);
/// brotli at `quality`, its default window and generic mode (its static dictionary included).
std::unique_ptr<Peer> MakeBrotli(int quality);
/// Raw LZMA2 with xz's preset `level`, its extreme variant if `extreme` (xz -9e: 9, true).
std::unique_ptr<Peer> MakeXz(int level, bool extreme);

}  // namespace bench

#endif  // QUORVEL_BENCH_PEERS_H_
