// The grammar methods' fast decoder: the whole body at once, the file rules' bytes copied
// from a dictionary of them.
#include <algorithm>
#include <bit>
#include <cstring>

#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"
#include "textfile/lines.h"

namespace huffman {
namespace {

constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
// Widths of a stream's own look-up table.
constexpr int kMinFastBits = 10;
constexpr int kMaxFastBits = 12;
// The decoder keeps every file rule's bytes when they take at most this many bodies and bytes.
constexpr std::uint64_t kDictionaryBodies = 4;
constexpr std::uint64_t kDictionaryExtra = 1 << 16;
// Bodies from this long find every symbol's bytes in one table of them.
constexpr std::size_t kSourcesFrom = 4096;

// Writes the expansion of file rule j at `out` (its size was checked) and notes where every file
// rule it expands for the first time is, so that later uses copy it.
class Expander {
 public:
  Expander(const GrammarHeader& header, std::uint8_t* start)
      : g_(TheBuiltInGrammar()), h_(header), start_(start), at_(header.rules.size(), kUnseen) {}

  std::uint8_t* Put(std::uint32_t id, std::uint8_t* out) {
    if (id < 256) {
      *out = static_cast<std::uint8_t>(id);
      return out + 1;
    }
    if (id < g_.base()) {
      std::span<const std::uint8_t> e = g_.Expansion(id);
      std::memcpy(out, e.data(), e.size());
      return out + e.size();
    }
    std::uint32_t j = id - g_.base();
    std::uint32_t size = h_.size[j];
    if (at_[j] != kUnseen) {
      const std::uint8_t* from = start_ + at_[j];
      // A whole block when it ends before `out` (the slack after the body holds its excess).
      if (size <= kGrammarSlack && from + kGrammarSlack <= out) {
        std::memcpy(out, from, kGrammarSlack);
      } else {
        std::memcpy(out, from, size);
      }
      return out + size;
    }
    at_[j] = static_cast<std::uint32_t>(out - start_);
    out = Put(h_.rules[j].left, out);
    return Put(h_.rules[j].right, out);
  }

 private:
  const Grammar& g_;
  const GrammarHeader& h_;
  std::uint8_t* start_;
  std::vector<std::uint32_t> at_;
};

// The file rules' bytes, each rule after those it uses, when they take no more room than a few
// bodies (a hostile table can make them huge: its rules are then expanded in place); the
// kGrammarSlack bytes after them let the decoder copy whole blocks.
struct Dictionary {
  bool usable = false;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> at;  // where each file rule's bytes start
};

std::uint64_t FileRuleBytes(const GrammarHeader& header) {
  std::uint64_t total = 0;
  for (std::uint32_t size : header.size) total += size;
  return total;
}

bool FitsInADictionary(const GrammarHeader& header, std::size_t body) {
  return FileRuleBytes(header) <= kDictionaryBodies * body + kDictionaryExtra;
}

Dictionary MakeDictionary(const GrammarHeader& header, const Grammar& g, std::size_t body) {
  const std::uint32_t base = g.base();
  const std::uint64_t total = FileRuleBytes(header);
  Dictionary d;
  d.usable = FitsInADictionary(header, body);
  if (!d.usable) return d;
  d.at.resize(header.rule_count);
  d.bytes.resize(total + kGrammarSlack);
  // Locals, as in the decoder: the stores of bytes could alias what is read through `d`.
  std::uint8_t* const bytes = d.bytes.data();
  std::uint32_t* const at = d.at.data();
  const std::uint8_t* const text = g.text();
  const std::uint32_t* const start = g.starts();
  const std::uint32_t* const size_of = header.size.data();
  std::uint8_t* to = bytes;
  // Copies `size` bytes from `from`, a whole block when it is short and ends before `to` (the
  // constants and the dictionary have the slack for it).
  auto copy = [&](const std::uint8_t* from, std::size_t size) QUORVEL_ALWAYS_INLINE {
    if (size <= kGrammarSlack && from + kGrammarSlack <= to) {
      std::memcpy(to, from, kGrammarSlack);
    } else {
      std::memmove(to, from, size);
    }
    to += size;
  };
  auto append = [&](std::uint32_t id) QUORVEL_ALWAYS_INLINE {
    if (id < 256) {
      *to++ = static_cast<std::uint8_t>(id);
    } else if (id < base) {
      copy(text + start[id], start[id + 1] - start[id]);
    } else {
      copy(bytes + at[id - base], size_of[id - base]);
    }
  };
  for (std::uint32_t j : header.order) {
    at[j] = static_cast<std::uint32_t>(to - bytes);
    append(header.rules[j].left);
    append(header.rules[j].right);
  }
  return d;
}

// The line ends in the expansion of each base symbol of the built-in grammar.
const std::vector<std::uint32_t>& BuiltInLineEnds() {
  static const std::vector<std::uint32_t> ends = [] {
    const Grammar& g = TheBuiltInGrammar();
    std::vector<std::uint32_t> e(g.base());
    for (std::uint32_t id = 0; id < g.base(); ++id) {
      std::span<const std::uint8_t> bytes = g.Expansion(id);
      e[id] = static_cast<std::uint32_t>(
          std::count(bytes.begin(), bytes.end(), textfile::kLineSeparator));
    }
    return e;
  }();
  return ends;
}

// Where a symbol's bytes are, how many, and the line ends among them.
struct Source {
  const std::uint8_t* bytes;
  std::uint32_t size;
  std::uint32_t lines;
};

// The sources of the built-in grammar's base symbols, by number.
const std::vector<Source>& BuiltInSources() {
  static const std::vector<Source> sources = [] {
    const Grammar& g = TheBuiltInGrammar();
    const std::vector<std::uint32_t>& lines = BuiltInLineEnds();
    std::vector<Source> s(g.base());
    for (std::uint32_t id = 0; id < g.base(); ++id) {
      s[id] = {g.text() + g.starts()[id], g.starts()[id + 1] - g.starts()[id], lines[id]};
    }
    return s;
  }();
  return sources;
}

// The line ends in the expansion of each file rule.
std::vector<std::uint32_t> FileLineEnds(const GrammarHeader& header) {
  const std::vector<std::uint32_t>& built_in = BuiltInLineEnds();
  const std::uint32_t base = TheBuiltInGrammar().base();
  std::vector<std::uint32_t> ends(header.rule_count);
  auto of = [&](std::uint32_t id) {
    return id < 256    ? std::uint32_t{id == textfile::kLineSeparator}
           : id < base ? built_in[id]
                       : ends[id - base];
  };
  for (std::uint32_t j : header.order) {
    ends[j] = of(header.rules[j].left) + of(header.rules[j].right);
  }
  return ends;
}

// The decoder, with kLines the line ends counted as it goes, for the seek points' check; with
// kReferences, a reference decodes again the symbols it takes from an earlier place; with
// kSources (the file rules in the dictionary), every symbol's bytes found in one table.
template <bool kLines, bool kReferences, bool kSources>
Error Decode(const GrammarHeader& header, BitReader& stream, std::uint8_t* out, std::size_t body,
             SeekPointCheck* seek) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  SymbolTable own;
  const SymbolTable* table = &TheBuiltInCode().table;
  if (header.table) {
    // The table is filled once a stream: wider for longer bodies, where it pays.
    int bits = std::clamp(static_cast<int>(std::bit_width(body)) - 3, kMinFastBits, kMaxFastBits);
    own.Build(header.canonical, header.count, bits);
    table = &own;
  }
  const std::uint32_t escape = header.table ? 0xFFFFFFFF : g.escape();
  const int index_bits =
      kReferences ? ReferenceIndexBits(header.rule_count) : IndexBits(header.rule_count);
  const std::uint32_t reference = header.reference;
  Expander expander(header, out);
  const Dictionary dictionary = MakeDictionary(header, g, body);
  // Locals for all the loop reads: a store of a byte may alias any memory, so what is read
  // through a member or a reference would be read again after every byte. The reader too stays
  // in registers (see DecodePayload in huffman.cc).
  BitReader reader = stream;
  const std::uint32_t* const fast = table->fast();
  const int fast_bits = table->fast_bits();
  const std::uint8_t* const text = g.text();
  const std::uint32_t* const start = g.starts();
  // With references, the reference's own number has a size too: more than any body, so that
  // `put` refuses it.
  std::vector<std::uint32_t> sizes;
  if (kReferences) {
    sizes.reserve(header.size.size() + 1);
    sizes.assign(header.size.begin(), header.size.end());
    sizes.push_back(0xFFFFFFFF);
  }
  const std::uint32_t* const size_of = kReferences ? sizes.data() : header.size.data();
  const bool in_dictionary = dictionary.usable;
  const std::uint8_t* const dict_bytes = dictionary.bytes.data();
  const std::uint32_t* const dict_start = dictionary.at.data();
  const std::uint32_t rule_count = header.rule_count;
  std::vector<std::uint32_t> file_line_ends;
  if (kLines) file_line_ends = FileLineEnds(header);
  const std::uint32_t* const built_in_lines = kLines ? BuiltInLineEnds().data() : nullptr;
  const std::uint32_t* const file_lines = file_line_ends.data();
  // Every symbol's bytes found the same way (a byte, a built-in rule or a file rule): fewer
  // choices a symbol. The reference's size is more than any body.
  std::vector<Source> sources;
  if (kSources) {
    sources.reserve(base + rule_count + 1);
    const std::vector<Source>& built_in = BuiltInSources();
    sources.assign(built_in.begin(), built_in.end());
    for (std::uint32_t j = 0; j < rule_count; ++j) {
      sources.push_back({dict_bytes + dict_start[j], size_of[j], kLines ? file_lines[j] : 0});
    }
    sources.push_back({dict_bytes, 0xFFFFFFFF, 0});
  }
  const Source* const source = sources.data();
  std::uint64_t lines = 0;
  std::uint8_t* at = out;
  // Decoded up to each seek point in turn, then to the body's end: a symbol must end at each.
  auto until = [&] {
    const std::uint64_t next = seek == nullptr ? SeekPointCheck::kNoPoint : seek->next();
    return next == SeekPointCheck::kNoPoint ? out + body : out + next;
  };
  std::uint8_t* end = until();
  const std::uint8_t* summed = out;  // what the seek points' sums have
  const std::uint64_t payload = reader.BitsConsumed();
  Error error = Error::kOk;
  // Copies `size` bytes from `from`: a whole block when it is short (the slack after the body,
  // the constants and the dictionary allows it).
  auto copy = [&](const std::uint8_t* from, std::size_t size) QUORVEL_ALWAYS_INLINE {
    if (size <= kGrammarSlack) {
      std::memcpy(at, from, kGrammarSlack);
    } else {
      std::memcpy(at, from, size);
    }
    at += size;
  };
  // The number of the next symbol from `in`; false when the stream is refused.
  auto decode = [&](BitReader& in, std::uint32_t* id) QUORVEL_ALWAYS_INLINE -> bool {
    std::uint32_t entry = fast[in.Peek(fast_bits)];
    if (entry != 0) {
      in.Skip(static_cast<int>(entry >> 16));
      *id = entry & 0xFFFF;
    } else {
      *id = table->DecodeLong(in);
    }
    if (*id == escape) {
      std::uint32_t j = in.Read(index_bits);
      if (j > rule_count || (j == rule_count && !kReferences)) {
        error = Error::kBadStream;
        return false;
      }
      *id = base + j;
    }
    return true;
  };
  // Writes symbol `id`, not a reference.
  auto put = [&](std::uint32_t id) QUORVEL_ALWAYS_INLINE -> bool {
    if constexpr (kSources) {
      const Source& s = source[id];
      if (s.size > static_cast<std::size_t>(end - at)) {
        error = Error::kLengthMismatch;
        return false;
      }
      if constexpr (kLines) lines += s.lines;
      copy(s.bytes, s.size);
      return true;
    }
    if (id < 256) {
      if constexpr (kLines) lines += id == textfile::kLineSeparator;
      *at++ = static_cast<std::uint8_t>(id);
      return true;
    }
    if (id < base) {
      std::size_t size = start[id + 1] - start[id];
      if (size > static_cast<std::size_t>(end - at)) {
        error = Error::kLengthMismatch;
        return false;
      }
      if constexpr (kLines) lines += built_in_lines[id];
      copy(text + start[id], size);
      return true;
    }
    const std::uint32_t size = size_of[id - base];
    if (size > static_cast<std::size_t>(end - at)) {
      error = Error::kLengthMismatch;
      return false;
    }
    if constexpr (kLines) lines += file_lines[id - base];
    if (in_dictionary) {
      copy(dict_bytes + dict_start[id - base], size);
    } else {
      at = expander.Put(id, at);
    }
    return true;
  };
  // The symbols a reference takes, from bit `from` of the payload on, decoded one at a time
  // with every check in its place: the order in which a stream is refused.
  auto take_exactly = [&](std::uint64_t from, std::uint32_t count, std::uint64_t back) -> bool {
    BitReader in = reader.Back(payload + from);
    for (std::uint32_t k = 0; k <= count; ++k) {
      // A body full before the count is: `put` leaves the bound of a byte to the loops, and the
      // viewer reads no symbol after the last byte.
      if (at == end) {
        error = Error::kLengthMismatch;
        return false;
      }
      in.Refill();
      std::uint32_t id = 0;
      if (in.BitsConsumed() >= back) error = Error::kBadStream;
      if (error != Error::kOk || !decode(in, &id)) return false;
      if (id == reference) {
        error = Error::kBadStream;
        return false;
      }
      if (!put(id)) return false;
    }
    return true;
  };
  // The same, as fast as the main loop: the reference, whose size no room holds, is refused by
  // the bound of `put`, and since the symbols' places only grow, that of the last is checked
  // once at the end. On any fault the symbols are taken again one at a time, for the error.
  auto take_fast = [&](std::uint64_t from, std::uint32_t count, std::uint64_t back)
                       QUORVEL_ALWAYS_INLINE -> bool {
    std::uint8_t* const first = at;
    const std::uint64_t lines_before = lines;
    BitReader in = reader.Back(payload + from);
    std::uint64_t last = 0;  // where the last symbol taken starts
    auto next = [&]() QUORVEL_ALWAYS_INLINE -> bool {
      last = in.BitsConsumed();
      std::uint32_t id = 0;
      return decode(in, &id) && at != end && put(id);
    };
    std::uint32_t left = count + 1;
    bool ok = true;
    // Three codes of at most 15 bits a refill, as in the main loop.
    while (left >= 3 && in.Fast()) {
      in.Refill();
      ok = next();
      ok = ok && next();
      ok = ok && next();
      if (!ok) break;
      left -= 3;
    }
    while (ok && left > 0) {
      in.Refill();
      ok = next();
      --left;
    }
    if (ok && last < back) return true;
    at = first;
    lines = lines_before;
    error = Error::kOk;
    return take_exactly(from, count, back);
  };
  // A reference whose code started at bit `here` of the payload: the symbols it takes, each
  // of them before the place it comes back to, none of them a reference.
  auto take = [&](std::uint64_t here) QUORVEL_ALWAYS_INLINE -> bool {
    reader.Refill();
    const std::uint64_t from = reader.Read(static_cast<int>(std::bit_width(here)));
    std::uint32_t count = 0;
    if (!ReadExpGolomb(reader, kReferenceCountOrder, kExpGolombMaxZeros, &count) || from >= here) {
      error = Error::kBadStream;
      return false;
    }
    const std::uint64_t back = reader.BitsConsumed();
    if (count >= static_cast<std::size_t>(end - at)) {
      error = Error::kLengthMismatch;  // more symbols than bytes still to come
      return false;
    }
    return take_fast(from, count, back);
  };
  // One symbol: false when the stream is refused (`error` says why) and at a reference, which
  // is taken where the loops below stop for it (`here`, where its code started), so that the
  // loop of its symbols is made once.
  const int reference_bits = header.reference_bits;
  bool referenced = false;
  std::uint64_t here = 0;
  auto one = [&]() QUORVEL_ALWAYS_INLINE -> bool {
    std::uint32_t id = 0;
    if (!decode(reader, &id)) return false;
    // A reference's code has a length of its own: where it started follows.
    if (kReferences && id == reference) {
      referenced = true;
      here = reader.BitsConsumed() - payload - static_cast<std::uint64_t>(reference_bits);
      return false;
    }
    return put(id);
  };
  for (;;) {
    for (;;) {
      // Three codes of at most 15 bits a refill of 56; an escape refills for its index itself.
      while (end - at >= 3 && reader.Fast()) {
        reader.Refill();
        if (!one() || at >= end || !one() || at >= end || !one()) break;
      }
      while (!referenced && error == Error::kOk && at < end) {
        reader.Refill();
        if (!one()) break;
      }
      if (!kReferences || !referenced) break;
      referenced = false;
      if (!take(here)) break;
    }
    if (!kLines || seek->next() == SeekPointCheck::kNoPoint) break;
    if (error == Error::kLengthMismatch) {
      error = seek->Reached(SeekPointCheck::kNoCode, lines);  // a symbol runs over the point
    } else if (error == Error::kOk) {
      seek->Add({summed, static_cast<std::size_t>(at - summed)});
      summed = at;
      error = seek->Reached(reader.BitsConsumed() - payload, lines);
    }
    if (error != Error::kOk) break;
    end = until();
  }
  if (error != Error::kOk && reader.Overrun()) error = Error::kTruncated;
  stream = reader;
  return error;
}

// Longer bodies whose file rules fit in the dictionary find every symbol's bytes in one table:
// on them a choice less a symbol pays for making the table.
template <bool kLines, bool kReferences>
Error DecodeBody(const GrammarHeader& header, BitReader& reader, std::uint8_t* out,
                 std::size_t body, SeekPointCheck* seek) {
  if (body >= kSourcesFrom && FitsInADictionary(header, body)) {
    return Decode<kLines, kReferences, true>(header, reader, out, body, seek);
  }
  return Decode<kLines, kReferences, false>(header, reader, out, body, seek);
}

}  // namespace

Error DecodeGrammarPayload(const GrammarHeader& header, BitReader& reader, std::uint8_t* out,
                           std::size_t body, SeekPointCheck* seek) {
  if (header.references) {
    if (seek != nullptr) return DecodeBody<true, true>(header, reader, out, body, seek);
    return DecodeBody<false, true>(header, reader, out, body, nullptr);
  }
  if (seek != nullptr) return DecodeBody<true, false>(header, reader, out, body, seek);
  return DecodeBody<false, false>(header, reader, out, body, nullptr);
}

}  // namespace huffman
