// The decoder of docs/format.md written as the document says, for the tests and the fuzzers
// to hold our decoder against, and a writer of grammar streams by hand (hostile ones too).
#ifndef QUORVEL_HUFFMAN_TESTING_REFERENCE_DECODER_H_
#define QUORVEL_HUFFMAN_TESTING_REFERENCE_DECODER_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "huffman/grammar.h"
#include "huffman/number_codes.h"
#include "huffman/text_model.h"

namespace huffman {

// Decodes as sections 7 and 11 of docs/format.md tell the calculator to: one bit at a time,
// canonical decoding with count[] and symbol[] only, fixed arrays, the rules read in place from
// the stream, the expansion stack. Writes at most out.size() bytes; returns the decoded length,
// or -1 for any malformed stream.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(const std::vector<std::uint8_t>& stream) : stream_(stream) {}

  long long Decode(std::span<std::uint8_t> out) {
    if (stream_.empty()) return -1;
    int format = static_cast<int>(Bits(8));
    // Bit 5: a text method's seek points follow its size field and cursor.
    seek_ = (format & 0x20) != 0;
    format &= ~0x20;
    if (seek_ && format != 0x16 && format != 0x17 && format != 0x1E && format != 0x1F &&
        format != 0x18 && format != 0x19 && format != 0x12 && format != 0x13) {
      return -1;
    }
    if (format == 0x10 || format == 0x11) {
      const std::size_t head = format == 0x11 ? 3 : 1;
      if (stream_.size() < head || stream_.size() - head > out.size()) return -1;
      const std::uint32_t check = Bits(16);
      const std::size_t length = stream_.size() - head;
      std::copy(stream_.begin() + static_cast<std::ptrdiff_t>(head), stream_.end(), out.begin());
      if (format == 0x11 && Fletcher(out.first(length)) != check) return -1;
      return static_cast<long long>(length);
    }
    if (format == 0x18 || format == 0x19) return DecodeGrammar(format == 0x18, false, out);
    // 0x12 and 0x13: the same with references.
    if (format == 0x12 || format == 0x13) return DecodeGrammar(format == 0x12, true, out);
    // 0x1C to 0x1F: 0x14 to 0x17 with a check value after the length fields.
    const bool checked = format >= 0x1C && format <= 0x1F;
    if (checked) format -= 8;
    if (format < 0x14 || format > 0x17) return -1;
    bool text = format >= 0x16;
    std::uint64_t length = 0, n = 0, size_field = 0, cursor = 0;
    if (text) {
      size_field = Number(5);
      cursor = Number(5);
      if (size_field < 4 || size_field > 0xFFFF || cursor > 0xFFFF) return -1;
      length = size_field + 2;
      n = length - 6;
      if (!ReadSeekPoints(n)) return -1;
    } else {
      length = n = Number(6);
    }
    if (length > out.size()) return -1;
    const std::uint32_t check = checked ? Bits(16) : 0;
    std::uint8_t lengths[256] = {};
    int present = 256;
    const auto& order = text_model::PriorOrder();
    const auto& prior = text_model::PriorLengthByRank();
    if (format == 0x14 || format == 0x16) {
      present = static_cast<int>(Bits(8)) + 1;
      int found = 0, rank = 0;
      bool sparse = false;
      while (found < present) {
        if (rank >= 256 || overrun_) return -1;
        if (!sparse) sparse = !text_model::IsDense(text_model::ContextOf(n, rank));
        if (sparse) {
          int zeros = 0;
          while (Bits(1) == 0) {
            if (++zeros > 8 || overrun_) return -1;
          }
          rank += static_cast<int>((1u << (zeros + 2)) + Bits(zeros + 2)) - 4;
          if (rank >= 256) return -1;
        }
        const auto& code = text_model::TokenCodeOf(text_model::ContextOf(n, rank));
        std::uint16_t count[16] = {};
        std::uint8_t symbol[text_model::kNumTokens];
        Build(code.lengths.data(), text_model::kNumTokens, count, symbol);
        int token = DecodeSymbol(count, symbol);
        if (token < 0) return -1;
        if (token == text_model::kTokenAbsent) {
          ++rank;
          continue;
        }
        int l =
            token == text_model::kTokenEscape ? static_cast<int>(Bits(4)) : prior[rank] + token - 6;
        if (l < 1 || l > 15) return -1;
        lengths[order[rank]] = static_cast<std::uint8_t>(l);
        ++found;
        ++rank;
      }
      if (present >= 2) {
        std::uint32_t kraft = 0;
        for (std::uint8_t l : lengths) kraft += l ? 1u << (15 - l) : 0;
        if (kraft != 1u << 15) return -1;
      }
    } else {
      for (int r = 0; r < 256; ++r) lengths[order[r]] = prior[r];
    }
    std::uint8_t* body = out.data();
    if (text) {
      Frame(size_field, cursor, out);
      body += 4;
    }
    std::uint16_t count[16] = {};
    std::uint8_t symbol[256];
    Build(lengths, 256, count, symbol);
    payload_ = bit_;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!AtPoint(i, true, out)) return -1;
      if (present == 1) {
        body[i] = symbol[0];
        continue;
      }
      int s = DecodeSymbol(count, symbol);
      if (s < 0 || overrun_) return -1;
      body[i] = static_cast<std::uint8_t>(s);
    }
    if (overrun_) return -1;
    // End of stream: nothing but zero padding in the last byte.
    std::size_t used = (bit_ + 7) / 8;
    if (used != stream_.size()) return -1;
    while (bit_ % 8 != 0) {
      if (Bits(1) != 0) return -1;
    }
    if (checked && Fletcher(out.first(length)) != check) return -1;
    return static_cast<long long>(length);
  }

 private:
  static std::uint32_t Fletcher(std::span<const std::uint8_t> data) {
    std::uint32_t s1 = 0, s2 = 0;
    for (std::uint8_t byte : data) {
      s1 = (s1 + byte) % 255;
      s2 = (s2 + s1) % 255;
    }
    return s2 << 8 | s1;
  }

  // Size field and cursor, big-endian, before the body; 00 E0 after it.
  static void Frame(std::uint64_t size_field, std::uint64_t cursor, std::span<std::uint8_t> out) {
    out[0] = static_cast<std::uint8_t>(size_field >> 8);
    out[1] = static_cast<std::uint8_t>(size_field);
    out[2] = static_cast<std::uint8_t>(cursor >> 8);
    out[3] = static_cast<std::uint8_t>(cursor);
    out[size_field] = 0x00;
    out[size_field + 1] = 0xE0;
  }

  static constexpr int kMaxRules = 4096;
  static constexpr int kMaxSymbols = 256 + 4096 + kMaxRules + 1;

  long long DecodeGrammar(bool table, bool references, std::span<std::uint8_t> out) {
    std::uint64_t size_field = Number(5);
    std::uint64_t cursor = Number(5);
    if (size_field < 4 || size_field > 0xFFFF || cursor > 0xFFFF) return -1;
    const std::uint64_t length = size_field + 2;
    const std::uint64_t n = length - 6;
    if (length > out.size() || !ReadSeekPoints(n)) return -1;
    const Grammar& grammar = TheBuiltInGrammar();
    const int b = static_cast<int>(grammar.rules().size());
    const int base = 256 + b;
    std::uint32_t check = Bits(16);
    std::uint64_t r = Number(4);
    if (r > kMaxRules || overrun_) return -1;
    const int k = base + static_cast<int>(r);
    int w = 0;
    while ((1 << w) < k) ++w;
    const std::size_t table_bit = bit_;
    auto field = [&](std::size_t j, int which) {  // read in place, as a viewer does
      return static_cast<int>(BitsAt(
          table_bit + (2 * j + static_cast<std::size_t>(which)) * static_cast<std::size_t>(w), w));
    };
    for (std::size_t j = 0; j < 2 * r; ++j) {
      if (BitsAt(table_bit + j * static_cast<std::size_t>(w), w) >= static_cast<std::uint32_t>(k))
        return -1;
    }
    bit_ = table_bit + 2 * r * static_cast<std::size_t>(w);
    if (bit_ > 8 * stream_.size()) return -1;
    auto left = [&](int x) {
      return x < base ? static_cast<int>(grammar.rules()[x - 256].left) : field(x - base, 0);
    };
    auto right = [&](int x) {
      return x < base ? static_cast<int>(grammar.rules()[x - 256].right) : field(x - base, 1);
    };
    // Every rule: no cycle, stack depth at most 24.
    static int depth[kMaxSymbols];
    static std::uint8_t state[kMaxSymbols];
    std::fill_n(state, k, 0);
    auto visit = [&](auto& self, int x) -> bool {
      if (x < 256) {
        depth[x] = 0;
        return true;
      }
      if (state[x] == 2) return true;
      if (state[x] == 1) return false;
      state[x] = 1;
      if (!self(self, left(x)) || !self(self, right(x))) return false;
      depth[x] = std::max(1 + depth[left(x)], depth[right(x)]);
      state[x] = 2;
      return depth[x] <= 24;
    };
    for (int x = 256; x < k; ++x) {
      if (!visit(visit, x)) return -1;
    }

    // Built-in order: the base symbols by (built-in length, number).
    std::span<const std::uint8_t> lb = grammar.lengths();
    static int order[kMaxSymbols];
    int placed = 0;
    for (int l = 1; l <= 15; ++l) {
      for (int x = 0; x < base; ++x) {
        if (lb[x] == l) order[placed++] = x;
      }
    }
    if (placed != base) return -1;
    static std::uint8_t by_key[kMaxSymbols];  // code lengths by canonical key
    static int key_symbol[kMaxSymbols];
    int alphabet = 0;
    if (table) {
      int gap_order = static_cast<int>(Bits(2));
      int shift = static_cast<int>(Bits(4));
      if (shift > 7) shift -= 16;
      std::uint64_t present = Number(4);
      if (present > static_cast<std::uint64_t>(base)) return -1;
      std::fill_n(by_key, k, 0);
      int next = 0;
      std::uint32_t kraft = 0;
      for (std::uint64_t i = 0; i < present; ++i) {
        long long gap = ExpGolomb(gap_order);
        long long z = ExpGolomb(0);
        if (gap < 0 || z < 0 || next + gap >= base) return -1;
        int pos = next + static_cast<int>(gap);
        int d = z % 2 == 0 ? static_cast<int>(z / 2) : -static_cast<int>((z + 1) / 2);
        int l = lb[order[pos]] + shift + d;
        if (l < 1 || l > 15) return -1;
        by_key[pos] = static_cast<std::uint8_t>(l);
        kraft += 1u << (15 - l);
        next = pos + 1;
      }
      std::uint64_t counted = 0;
      for (int l = 1; l <= 15 && counted < r; ++l) {
        std::uint64_t c = Number(4);
        if (c > r - counted) return -1;
        for (std::uint64_t i = 0; i < c; ++i)
          by_key[base + counted + i] = static_cast<std::uint8_t>(l);
        kraft += static_cast<std::uint32_t>(c) << (15 - l);
        counted += c;
      }
      alphabet = k;
      if (references) {  // a reference's code, numbered K, after the rules
        by_key[k] = static_cast<std::uint8_t>(Bits(4));
        if (by_key[k] == 0) return -1;
        kraft += 1u << (15 - by_key[k]);
        alphabet = k + 1;
      }
      if (overrun_ || counted < r || present + r + (references ? 1 : 0) < 2 || kraft != 1u << 15)
        return -1;
      for (int x = 0; x < alphabet; ++x) key_symbol[x] = x < base ? order[x] : x;
    } else {
      for (int x = 0; x <= base; ++x) {
        by_key[x] = lb[x];
        key_symbol[x] = x;
      }
      alphabet = base + 1;
    }
    std::uint16_t count[16] = {};
    static std::uint16_t symbol[kMaxSymbols];
    Build(by_key, alphabet, count, symbol);

    int stack[24];
    int sp = 0;
    std::uint8_t* body = out.data() + 4;
    Frame(size_field, cursor, out);
    payload_ = bit_;
    // The next symbol's number, K for a reference; -1 for a malformed stream.
    auto next_symbol = [&]() -> int {
      int key = DecodeSymbol(count, symbol);
      if (key < 0 || overrun_) return -1;
      int x = key_symbol[key];
      if (!table && x == base) {  // the escape: a file rule's index follows (R: a reference)
        int bits = 0;
        if (references) {
          while ((std::uint64_t{1} << bits) <= r) ++bits;
        } else {
          while ((std::uint64_t{1} << bits) < r) ++bits;
        }
        std::uint32_t j = Bits(bits);
        if (j > r || (j == r && !references) || overrun_) return -1;
        x = base + static_cast<int>(j);
      }
      return x;
    };
    std::uint64_t left_to_take = 0;  // symbols of a reference still to decode
    std::size_t back = 0;            // where decoding goes on after the reference
    for (std::uint64_t done = 0; done < n; ++done) {
      if (!AtPoint(done, sp == 0 && left_to_take == 0, out)) return -1;
      int x = 0;
      if (sp > 0) {
        x = stack[--sp];
      } else {
        if (left_to_take == 0) {
          const std::size_t here = bit_ - payload_;
          x = next_symbol();
          if (x < 0) return -1;
          if (references && x == k) {
            int width = 0;
            while ((std::size_t{1} << width) <= here) ++width;
            const std::size_t from = Bits(width);
            const long long more = ExpGolomb(2);
            if (more < 0 || overrun_ || from >= here) return -1;
            if (static_cast<std::uint64_t>(more) + 1 > n - done) return -1;
            left_to_take = static_cast<std::uint64_t>(more) + 1;
            back = bit_;
            bit_ = payload_ + from;
          }
        }
        if (left_to_take > 0) {
          if (bit_ >= back) return -1;
          x = next_symbol();
          if (x < 0 || x == k) return -1;
          if (--left_to_take == 0) bit_ = back;
        }
      }
      while (x >= 256) {
        if (sp == 24) return -1;
        stack[sp++] = right(x);
        x = left(x);
      }
      body[done] = static_cast<std::uint8_t>(x);
    }
    if (sp != 0 || left_to_take != 0 || overrun_) return -1;
    Frame(size_field, cursor, out);
    if ((bit_ + 7) / 8 != stream_.size()) return -1;
    while (bit_ % 8 != 0) {
      if (Bits(1) != 0) return -1;
    }
    if (Fletcher(out.first(length)) != check) return -1;
    return static_cast<long long>(length);
  }

  // The table of seek points, for a body of n bytes: kept to be checked where each one is.
  bool ReadSeekPoints(std::uint64_t n) {
    points_.clear();
    next_point_ = 0;
    if (!seek_) return true;
    const std::uint32_t count = Bits(8) + 1;
    const int bit_width = static_cast<int>(Bits(5));
    const int line_width = static_cast<int>(Bits(5));
    if (n < 2 || bit_width < 1 || bit_width > 20 || line_width > 16) return false;
    int at_width = 0;
    while ((std::uint64_t{1} << at_width) < n) ++at_width;
    Point last;
    for (std::uint32_t i = 0; i < count; ++i) {
      Point p;
      p.at = Bits(at_width);
      p.bit = Bits(bit_width);
      p.line = Bits(line_width);
      p.start = Bits(1);
      p.check = Bits(16);
      if (overrun_ || p.at <= last.at || p.at >= n || p.bit <= last.bit || p.line < last.line)
        return false;
      points_.push_back(p);
      last = p;
    }
    return true;
  }
  // Before body byte `done` (a code starts there when `between`): the next seek point, if it is
  // there, must say what the decoding says.
  bool AtPoint(std::uint64_t done, bool between, std::span<const std::uint8_t> out) {
    if (next_point_ == points_.size() || points_[next_point_].at != done) return true;
    const Point& p = points_[next_point_++];
    std::uint64_t lines = 0;
    for (std::uint64_t i = 0; i < done; ++i) lines += out[4 + i] == 0x0D;
    return between && bit_ - payload_ == p.bit && (out[4 + done - 1] == 0x0D) == (p.start != 0) &&
           lines == p.line && Fletcher(out.first(4 + done)) == p.check;
  }

  std::uint32_t BitsAt(std::size_t at, int count) {
    std::size_t saved = bit_;
    bit_ = at;
    std::uint32_t v = Bits(count);
    bit_ = saved;
    return v;
  }
  long long ExpGolomb(int order) {
    int zeros = 0;
    while (Bits(1) == 0) {
      if (++zeros > 16 || overrun_) return -1;
    }
    return static_cast<long long>((1u << (zeros + order)) + Bits(zeros + order)) - (1 << order);
  }

  std::uint32_t Bits(int count) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
      std::size_t byte = bit_ / 8;
      int b = 0;
      if (byte < stream_.size()) {
        b = (stream_[byte] >> (7 - bit_ % 8)) & 1;
      } else {
        overrun_ = true;
      }
      ++bit_;
      v = (v << 1) | static_cast<std::uint32_t>(b);
    }
    return v;
  }
  std::uint64_t Number(int width_bits) {
    int w = static_cast<int>(Bits(width_bits));
    if (w == 0) return 0;
    std::uint64_t v = 1;
    for (int i = 1; i < w; ++i) v = (v << 1) | Bits(1);
    return v;
  }
  template <typename Symbol>
  static void Build(const std::uint8_t* length, int alphabet, std::uint16_t count[16],
                    Symbol* symbol) {
    for (int v = 0; v < alphabet; ++v) count[length[v]] += length[v] ? 1 : 0;
    std::uint16_t offset[16] = {};
    for (int l = 1; l < 15; ++l) offset[l + 1] = static_cast<std::uint16_t>(offset[l] + count[l]);
    for (int v = 0; v < alphabet; ++v) {
      if (length[v]) symbol[offset[length[v]]++] = static_cast<Symbol>(v);
    }
  }
  template <typename Symbol>
  int DecodeSymbol(const std::uint16_t count[16], const Symbol* symbol) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code |= static_cast<int>(Bits(1));
      if (code - first < count[len]) return symbol[index + code - first];
      index += count[len];
      first = (first + count[len]) << 1;
      code <<= 1;
    }
    return -1;
  }

  struct Point {
    std::uint64_t at = 0, bit = 0, line = 0, start = 0, check = 0;
  };

  const std::vector<std::uint8_t>& stream_;
  std::size_t bit_ = 0;
  bool overrun_ = false;
  bool seek_ = false;
  std::vector<Point> points_;
  std::size_t next_point_ = 0;
  std::size_t payload_ = 0;  // the bit of the first code
};

/// A HandStream's body that is the whole expansion of its payload (at most 60,000 bytes).
inline constexpr std::size_t kWholeExpansion = SIZE_MAX;

// A reference of a hand stream: `count` symbols from payload item `first` on, written at the
// bit offset of that item unless `bit` says another.
struct HandReference {
  std::size_t first = 0;
  std::uint32_t count = 1;
  long long bit = -1;  // -2: the largest the field holds
};

// A grammar stream written by hand: method 0x19 (0x13 with references), the given file rules,
// and a payload of base symbols, file rules (numbers from the base up) and references
// (kReferenceSymbol, each the next of `references`) in the built-in code.
struct HandStream {
  std::size_t body = 0;  ///< the body's length: the expansion cut there, or kWholeExpansion
  std::vector<Pair> rules;
  std::vector<std::uint32_t> payload;
  std::uint64_t rule_count = 0;  // written instead of rules.size() when not 0
  int check = -1;                // the check value of the expansion when -1
  std::vector<HandReference> references = {};
};

inline std::vector<std::uint8_t> WriteByHand(const HandStream& hand,
                                             std::vector<std::uint8_t>* expansion) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t r = static_cast<std::uint32_t>(hand.rules.size());
  int width = 0;
  while ((1u << width) < g.base() + r) ++width;
  std::vector<std::uint16_t> codes(g.lengths().size());
  AssignCanonical(g.lengths(), codes);
  // The expansion as far as it goes (for the check value of the well-formed streams).
  std::vector<std::uint8_t> body;
  long calls = 0;  // rules that use each other make the walk exponential: it stops there
  auto expand = [&](auto& self, std::uint32_t x, int depth) -> void {
    if (depth > 64 || body.size() > 70000 || ++calls > 1000000) return;
    if (x < g.base()) {
      std::span<const std::uint8_t> e = g.Expansion(x);
      body.insert(body.end(), e.begin(), e.end());
    } else if (x - g.base() < r) {
      self(self, hand.rules[x - g.base()].left, depth + 1);
      self(self, hand.rules[x - g.base()].right, depth + 1);
    }
  };
  std::size_t next_reference = 0;
  for (std::size_t i = 0; i < hand.payload.size(); ++i) {
    if (hand.payload[i] != kReferenceSymbol) {
      expand(expand, hand.payload[i], 0);
      continue;
    }
    const HandReference& ref = hand.references[next_reference++];
    for (std::size_t k = ref.first; k < ref.first + ref.count && k < i; ++k) {
      if (hand.payload[k] != kReferenceSymbol) expand(expand, hand.payload[k], 0);
    }
  }
  body.resize(hand.body == kWholeExpansion ? std::min<std::size_t>(body.size(), 60000) : hand.body);
  std::vector<std::uint8_t> data(body.size() + kFrameHead + kFrameTail);
  std::copy(body.begin(), body.end(), data.begin() + kFrameHead);
  TextFrame frame{static_cast<std::uint16_t>(body.size() + kMinSizeField), 1};
  WriteFrame(frame, data.data());
  *expansion = data;

  const bool references = !hand.references.empty();
  std::vector<std::uint8_t> stream(20000);
  BitWriter w(stream.data());
  w.Put(references ? 0x13 : 0x19, 8);
  PutNumber(w, frame.size_field, 5);
  PutNumber(w, frame.cursor, 5);
  w.Put(hand.check >= 0 ? static_cast<std::uint32_t>(hand.check) : CheckOf(data), 16);
  PutNumber(w, hand.rule_count != 0 ? hand.rule_count : r, 4);
  // Numbers too wide for their field keep their low bits: still out of range, or not.
  const std::uint32_t mask = (1u << width) - 1;
  for (const Pair& p : hand.rules) {
    w.Put(p.left & mask, width);
    w.Put(p.right & mask, width);
  }
  int index_bits = 0;
  while ((1u << index_bits) < r + (references ? 1 : 0)) ++index_bits;
  std::vector<std::uint64_t> item_bit;  // of each payload item, from the first
  std::uint64_t bit = 0;
  next_reference = 0;
  for (std::uint32_t s : hand.payload) {
    item_bit.push_back(bit);
    if (s < g.base()) {
      w.Put(codes[s], g.lengths()[s]);
      bit += g.lengths()[s];
      continue;
    }
    w.Put(codes[g.escape()], g.lengths()[g.escape()]);
    const std::uint32_t index = s == kReferenceSymbol ? r : s - g.base();
    w.Put(index & ((1u << index_bits) - 1), index_bits);
    bit += g.lengths()[g.escape()] + static_cast<std::uint64_t>(index_bits);
    if (s != kReferenceSymbol) continue;
    const HandReference& ref = hand.references[next_reference++];
    const std::uint64_t here = item_bit.back();
    const int width = static_cast<int>(std::bit_width(here));
    const std::uint64_t from = ref.bit >= 0    ? static_cast<std::uint64_t>(ref.bit)
                               : ref.bit == -2 ? (std::uint64_t{1} << width) - 1  // the field full
                                               : item_bit[std::min(ref.first, item_bit.size() - 1)];
    w.Put(static_cast<std::uint32_t>(from & ((std::uint64_t{1} << width) - 1)), width);
    PutExpGolomb(w, ref.count - 1, kReferenceCountOrder);
    bit += static_cast<std::uint64_t>(width) + ExpGolombBits(ref.count - 1, kReferenceCountOrder);
  }
  stream.resize(static_cast<std::size_t>(w.Finish() - stream.data()));
  return stream;
}

// Bytes from a string of '0' and '1' (other characters ignored), zero-padded.
inline std::vector<std::uint8_t> FromBits(const std::string& bits) {
  std::vector<std::uint8_t> out;
  int n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// `count` bits of `value`, the highest first, as '0' and '1'.
inline std::string BitsOf(std::uint32_t value, int count) {
  std::string s;
  for (int i = count - 1; i >= 0; --i) s += (value >> i) & 1 ? '1' : '0';
  return s;
}

// The bits of the built-in length code's `token` in context `context`.
inline std::string TokenBits(int context, int token) {
  const text_model::TokenCode& code = text_model::TokenCodeOf(context);
  return BitsOf(code.codes[token], code.lengths[token]);
}

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_TESTING_REFERENCE_DECODER_H_
