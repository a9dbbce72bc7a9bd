/*
 * Wraps zlib's raw deflate and inflate so that one stream serves many calls: the constructor sets
 * it up, each call resets it and codes the whole input in a single step, and the destructor frees
 * it. A failed setup is kept in ready_ and reported by the calls. The one-shot functions take the
 * same path with a local object.
 */
#include "bench/zlib_codec.h"

namespace bench {
namespace {

// Negative asks zlib for no header or trailer. Both directions share the value, as the inflater's
// window may not be smaller than the one the data was deflated with.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;

std::string Describe(const char* what, int code, const z_stream& stream) {
  std::string text = std::string(what) + " failed (" + std::to_string(code) + ")";
  if (stream.msg != nullptr) text += std::string(": ") + stream.msg;
  return text;
}

}  // namespace

Deflater::Deflater(int level, int strategy) {
  ready_ = deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemLevel, strategy) == Z_OK;
}

Deflater::~Deflater() {
  if (ready_) deflateEnd(&stream_);
}

bool Deflater::Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                        std::string* err) {
  if (!ready_) {
    *err = "deflateInit2 failed";
    return false;
  }
  // The reset also zeroes total_out, which gives this call's output size below.
  if (int rc = deflateReset(&stream_); rc != Z_OK) {
    *err = Describe("deflateReset", rc, stream_);
    return false;
  }
  // Room for the worst case, so that a single call with Z_FINISH can reach the end of the stream.
  out->resize(deflateBound(&stream_, static_cast<uLong>(in.size())));
  stream_.next_in = const_cast<Bytef*>(in.data());  // zlib's API is not const-correct
  stream_.avail_in = static_cast<uInt>(in.size());
  stream_.next_out = out->data();
  stream_.avail_out = static_cast<uInt>(out->size());
  int rc = deflate(&stream_, Z_FINISH);
  if (rc != Z_STREAM_END) {
    *err = Describe("deflate", rc, stream_);
    return false;
  }
  out->resize(stream_.total_out);
  return true;
}

Inflater::Inflater() { ready_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK; }

Inflater::~Inflater() {
  if (ready_) inflateEnd(&stream_);
}

bool Inflater::Decompress(std::span<const std::uint8_t> in, std::size_t size,
                          std::vector<std::uint8_t>* out, std::string* err) {
  if (!ready_) {
    *err = "inflateInit2 failed";
    return false;
  }
  if (int rc = inflateReset(&stream_); rc != Z_OK) {
    *err = Describe("inflateReset", rc, stream_);
    return false;
  }
  out->resize(size);
  stream_.next_in = const_cast<Bytef*>(in.data());
  stream_.avail_in = static_cast<uInt>(in.size());
  stream_.next_out = out->data();
  stream_.avail_out = static_cast<uInt>(out->size());
  int rc = inflate(&stream_, Z_FINISH);
  // A stream that holds more than `size` bytes runs out of room before Z_STREAM_END. A shorter one
  // does reach it and is caught by total_out; its message then shows code 1.
  if (rc != Z_STREAM_END || stream_.total_out != size) {
    *err = Describe("inflate", rc, stream_);
    return false;
  }
  return true;
}

bool DeflateOnce(int level, int strategy, std::span<const std::uint8_t> in,
                 std::vector<std::uint8_t>* out, std::string* err) {
  Deflater deflater(level, strategy);
  return deflater.Compress(in, out, err);
}

bool InflateOnce(std::span<const std::uint8_t> in, std::size_t size, std::vector<std::uint8_t>* out,
                 std::string* err) {
  Inflater inflater;
  return inflater.Decompress(in, size, out, err);
}

}  // namespace bench
