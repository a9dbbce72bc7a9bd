/*
 * Adapts zlib, zstd, brotli and liblzma to the Peer interface; the factories at the end are the
 * only way in. An adapter fixes its settings when it is built, and its Compress and Decompress
 * then work on whole buffers. The streams do not carry their own decoded size, so the caller
 * passes to Decompress the length that was compressed. Zstd and LZMA2 streams also leave out
 * settings their decoder needs, so both directions must be changed together. Deflate and Zstd
 * reuse library state between calls, so one such peer must not serve two threads at once.
 */
#include "bench/peers.h"

// The lean frame parameters (no magic number) are in zstd's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <lzma.h>
#include <zstd.h>

#include "bench/zlib_codec.h"

namespace bench {
namespace {

// Forwards to a Deflater and an Inflater that live as long as the peer. Neither can be copied, so
// this class cannot be either.
class Deflate : public Peer {
 public:
  explicit Deflate(int level)
      : name_("deflate -" + std::to_string(level)), deflater_(level, Z_DEFAULT_STRATEGY) {}
  const char* Name() const override { return name_.c_str(); }
  std::string Library() const override { return std::string("zlib ") + zlibVersion(); }
  bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                std::string* err) override {
    return deflater_.Compress(in, out, err);
  }
  bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                  std::vector<std::uint8_t>* out, std::string* err) override {
    return inflater_.Decompress(in, size, out, err);
  }

 private:
  std::string name_;
  Deflater deflater_;
  Inflater inflater_;
};

// Owns four raw zstd handles, freed in the destructor; copying is deleted because two copies would
// free the same handles.
class Zstd : public Peer {
 public:
  Zstd(int level, std::span<const std::uint8_t> dictionary)
      : name_(dictionary.empty() ? "zstd -" + std::to_string(level)
                                 : "zstd -" + std::to_string(level) + " dict"),
        cctx_(ZSTD_createCCtx()),
        dctx_(ZSTD_createDCtx()) {
    // Parameters set on a context persist from frame to frame, so setting them once here covers
    // every later call.
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, level);
    // The decoder is given the same format below; with its default format it would look for a
    // magic number and reject these frames.
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_format, ZSTD_f_zstd1_magicless);
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_contentSizeFlag, 0);
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_dictIDFlag, 0);
    ZSTD_DCtx_setParameter(dctx_, ZSTD_d_format, ZSTD_f_zstd1_magicless);
    // Without a dictionary both pointers stay null, which is what Compress and Decompress test
    // before attaching one.
    if (!dictionary.empty()) {
      // The level is given again because a referenced CDict brings its own compression parameters,
      // which override the level set on the context.
      cdict_ = ZSTD_createCDict(dictionary.data(), dictionary.size(), level);
      ddict_ = ZSTD_createDDict(dictionary.data(), dictionary.size());
    }
  }
  ~Zstd() override {
    // The zstd free functions accept null, so a peer without a dictionary needs no special case.
    ZSTD_freeCDict(cdict_);
    ZSTD_freeDDict(ddict_);
    ZSTD_freeCCtx(cctx_);
    ZSTD_freeDCtx(dctx_);
  }
  Zstd(const Zstd&) = delete;
  Zstd& operator=(const Zstd&) = delete;

  const char* Name() const override { return name_.c_str(); }
  std::string Library() const override { return std::string("zstd ") + ZSTD_versionString(); }

  bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                std::string* err) override {
    if (cdict_ != nullptr) ZSTD_CCtx_refCDict(cctx_, cdict_);
    // The bound covers the worst case, incompressible input included, so compression does not fail
    // for lack of room; Done then cuts the buffer to the real length.
    out->resize(ZSTD_compressBound(in.size()));
    std::size_t n = ZSTD_compress2(cctx_, out->data(), out->size(), in.data(), in.size());
    return Done(n, out, err);
  }

  bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                  std::vector<std::uint8_t>* out, std::string* err) override {
    if (ddict_ != nullptr) ZSTD_DCtx_refDDict(dctx_, ddict_);
    out->resize(size);
    // A stream without its content size decodes through the streaming call only.
    ZSTD_inBuffer from = {in.data(), in.size(), 0};
    ZSTD_outBuffer to = {out->data(), out->size(), 0};
    // One call must finish the frame: 0 means fully decoded and flushed, while a positive value
    // means that more input or room is wanted. The position checks also refuse a short result and
    // bytes left after the frame.
    std::size_t rc = ZSTD_decompressStream(dctx_, &to, &from);
    if (ZSTD_isError(rc) != 0 || rc != 0 || to.pos != size || from.pos != in.size()) {
      *err = std::string("zstd decompression failed") +
             (ZSTD_isError(rc) != 0 ? std::string(": ") + ZSTD_getErrorName(rc) : "");
      // Drops the half-read frame so that the next call starts clean; a session-only reset keeps
      // the format and the dictionary.
      ZSTD_DCtx_reset(dctx_, ZSTD_reset_session_only);
      return false;
    }
    return true;
  }

 private:
  // zstd returns either a size or an error code in the same value, so `n` must be tested before it
  // is used as a length.
  static bool Done(std::size_t n, std::vector<std::uint8_t>* out, std::string* err) {
    if (ZSTD_isError(n) != 0) {
      *err = std::string("zstd compression failed: ") + ZSTD_getErrorName(n);
      return false;
    }
    out->resize(n);
    return true;
  }

  std::string name_;
  ZSTD_CCtx* cctx_;
  ZSTD_DCtx* dctx_;
  ZSTD_CDict* cdict_ = nullptr;
  ZSTD_DDict* ddict_ = nullptr;
};

class Brotli : public Peer {
 public:
  explicit Brotli(int quality) : quality_(quality), name_("brotli -q " + std::to_string(quality)) {}
  const char* Name() const override { return name_.c_str(); }
  std::string Library() const override {
    // For example, 0x01002003 gives "1.2.3": the top 8 bits, then two fields of 12 bits.
    std::uint32_t v = BrotliEncoderVersion();  // 0xMMMmmmppp
    return "brotli " + std::to_string(v >> 24) + "." + std::to_string((v >> 12) & 0xFFF) + "." +
           std::to_string(v & 0xFFF);
  }

  bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                std::string* err) override {
    std::size_t n = BrotliEncoderMaxCompressedSize(in.size());
    // The bound function returns 0 when the size would overflow, hence the fallback.
    out->resize(n == 0 ? in.size() + 1024 : n);
    // `n` goes in as the room available and comes back as the bytes written.
    n = out->size();
    if (BrotliEncoderCompress(quality_, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                              in.data(), &n, out->data()) != BROTLI_TRUE) {
      *err = "brotli compression failed";
      return false;
    }
    out->resize(n);
    return true;
  }

  bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                  std::vector<std::uint8_t>* out, std::string* err) override {
    out->resize(size);
    std::size_t n = size;
    // Output longer than `size` does not fit and gives a result other than success; shorter output
    // is caught by comparing `n`.
    if (BrotliDecoderDecompress(in.size(), in.data(), &n, out->data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        n != size) {
      *err = "brotli decompression failed";
      return false;
    }
    return true;
  }

 private:
  int quality_;
  std::string name_;
};

class Xz : public Peer {
 public:
  explicit Xz(std::uint32_t preset)
      : name_("xz -" + std::to_string(preset & LZMA_PRESET_LEVEL_MASK) +
              ((preset & LZMA_PRESET_EXTREME) != 0 ? "e" : "")) {
    // lzma_lzma_preset returns true on failure. A constructor has no *err to fill, so a bad preset
    // is remembered here and reported by Compress.
    ready_ = lzma_lzma_preset(&options_, preset) == 0;
  }
  const char* Name() const override { return name_.c_str(); }
  std::string Library() const override { return std::string("liblzma ") + lzma_version_string(); }

  bool Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>* out,
                std::string* err) override {
    // The filter array points at this local copy, so it has to outlive the encode call.
    lzma_options_lzma options = For(in.size());
    // liblzma reads filters until the LZMA_VLI_UNKNOWN entry, which must stay last.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    out->resize(lzma_stream_buffer_bound(in.size()));
    std::size_t n = 0;
    lzma_ret rc = ready_ ? lzma_raw_buffer_encode(filters, nullptr, in.data(), in.size(),
                                                  out->data(), &n, out->size())
                         : LZMA_OPTIONS_ERROR;
    if (rc != LZMA_OK) {
      *err = "LZMA2 compression failed (" + std::to_string(rc) + ")";
      return false;
    }
    out->resize(n);
    return true;
  }

  bool Decompress(std::span<const std::uint8_t> in, std::size_t size,
                  std::vector<std::uint8_t>* out, std::string* err) override {
    // Raw LZMA2 does not record its window. Since `size` is the length that was compressed, For
    // gives the same window as it gave the encoder; a smaller one could not reach the older
    // matches.
    lzma_options_lzma options = For(size);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    out->resize(size);
    std::size_t in_pos = 0;
    std::size_t out_pos = 0;
    lzma_ret rc = lzma_raw_buffer_decode(filters, nullptr, in.data(), &in_pos, in.size(),
                                         out->data(), &out_pos, out->size());
    if (rc != LZMA_OK || out_pos != size || in_pos != in.size()) {
      *err = "LZMA2 decompression failed (" + std::to_string(rc) + ")";
      return false;
    }
    return true;
  }

 private:
  // The preset's window cut to the text (a power of two, 4 KB at least), as xz cuts it for a
  // file of known size: the same output, without a 64 MB window to set up for every text.
  lzma_options_lzma For(std::size_t size) const {
    lzma_options_lzma options = options_;
    // Doubles from 4096 until the text fits or the preset's window is reached: 3,000 bytes keep
    // 4096, and 8,000 bytes give 8192.
    std::uint32_t window = LZMA_DICT_SIZE_MIN;
    while (window < size && window < options.dict_size) window *= 2;
    options.dict_size = window;
    return options;
  }

  std::string name_;
  lzma_options_lzma options_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Peer> MakeDeflate(int level) { return std::make_unique<Deflate>(level); }

// zstd copies the dictionary's content while the peer is built, so the caller may release those
// bytes afterwards.
std::unique_ptr<Peer> MakeZstd(int level, std::span<const std::uint8_t> dictionary) {
  return std::make_unique<Zstd>(level, dictionary);
}

std::unique_ptr<Peer> MakeBrotli(int quality) { return std::make_unique<Brotli>(quality); }

std::unique_ptr<Peer> MakeXz(int level, bool extreme) {
  // The level sits in the low bits and the extreme flag in a high one; the constructor separates
  // them again for the name, so 9 with `extreme` reads "xz -9e".
  return std::make_unique<Xz>(static_cast<std::uint32_t>(level) |
                              (extreme ? LZMA_PRESET_EXTREME : 0));
}

}  // namespace bench
