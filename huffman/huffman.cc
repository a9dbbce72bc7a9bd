#include "huffman/huffman.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <memory>

#include "huffman/check.h"
#include "huffman/format.h"
#include "huffman/grammar.h"
#include "huffman/text_model.h"
#include "textfile/lines.h"

namespace huffman {
namespace {

// Codes up to this length decode with one table look-up (2^11 entries of 2 bytes); longer
// ones, rare, with the canonical search.
constexpr int kFastBits = 11;
// Payloads of this many bytes or more decode two values a look-up of 12 bits.
constexpr int kPairBits = 12;
constexpr std::uint64_t kPairThreshold = 8192;

struct Plan {
  Header header;
  std::uint64_t bits = 0;  // the whole stream
};

// The Huffman plans for `counts` (coding `coded` bytes) under `table` and `built_in` methods.
// For a text, `body` gives each plan its seek points.
void AddHuffmanPlans(const Counts& counts, std::uint64_t coded, const Header& base, Method table,
                     Method built_in, std::span<const std::uint8_t> body, Plan* best) {
  const bool text = IsText(table);
  auto seek = [&](Plan& plan) {
    plan.header.seek.clear();
    if (text && plan.header.present >= 2) {
      plan.header.seek = Order0SeekPoints(plan.header.frame, body, plan.header.lengths);
    }
  };
  Plan plan;
  plan.header = base;
  plan.header.coded = coded;
  plan.header.lengths = BuildCodeLengths(counts, kMaxCodeLength);
  plan.header.present = static_cast<int>(
      std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; }));
  if (plan.header.present > 0) {
    plan.header.method = table;
    seek(plan);
    plan.bits = HeaderBits(plan.header) +
                (plan.header.present >= 2 ? PayloadBits(counts, plan.header.lengths) : 0);
    if (WholeBytes(plan.bits) < WholeBytes(best->bits)) *best = plan;
  }
  plan.header.method = built_in;
  plan.header.lengths = text_model::BuiltInLengths();
  plan.header.present = 256;
  seek(plan);
  plan.bits = HeaderBits(plan.header) + PayloadBits(counts, plan.header.lengths);
  if (WholeBytes(plan.bits) < WholeBytes(best->bits)) *best = plan;
}

void EncodePayload(std::span<const std::uint8_t> data, const Lengths& lengths, BitWriter& writer) {
  Codes codes = AssignCanonicalCodes(lengths);
  std::array<std::uint32_t, 256> packed;  // code << 4 | length: one load per byte
  for (int s = 0; s < 256; ++s) packed[s] = (std::uint32_t{codes[s]} << 4) | lengths[s];
  for (std::uint8_t byte : data) {
    std::uint32_t entry = packed[byte];
    writer.Put(entry >> 4, static_cast<int>(entry & 0xF));
  }
}

// One look-up of the next `bits` bits gives a value, its code length and whether it ends a line
// (value | length << 8 | line end << 12; 0 for the start of a longer code).
struct FastTable {
  int bits = 0;
  std::array<std::uint16_t, 1 << kPairBits> entries;
};
constexpr std::uint32_t kLengthMask = 0xF;

std::uint32_t IsLineEnd(std::uint32_t value) { return value == textfile::kLineSeparator ? 1 : 0; }

void BuildFastTable(const CanonicalDecoder& decoder, int bits, FastTable* table) {
  table->bits = bits;
  decoder.search().FillFastTable(bits, table->entries.data(), [&](std::uint32_t index, int length) {
    const std::uint32_t value = decoder.value(index);
    return value | length << 8 | IsLineEnd(value) << 12;
  });
}

// For long payloads: one look-up of the next kPairBits bits gives the two values whose codes
// fit in them, or one. Entry: first | second << 8 | bits << 16 | line ends << 20 | values << 24
// (values 0: the start of a longer code). Worth its 4096 entries only when there are many bytes
// to decode.
struct PairTable {
  std::array<std::uint32_t, 1 << kPairBits> entries;
};

struct DecodeTables {
  CanonicalDecoder slow;
  FastTable fast;  // kFastBits wide, whatever the longest code
  int longest = 0;
};

void BuildPairTable(const DecodeTables& tables, PairTable* pairs) {
  FastTable single;
  BuildFastTable(tables.slow, kPairBits, &single);
  constexpr std::uint32_t kMask = (1u << kPairBits) - 1;
  for (std::uint32_t i = 0; i <= kMask; ++i) {
    std::uint32_t first = single.entries[i];
    std::uint32_t l1 = (first >> 8) & kLengthMask;
    std::uint32_t entry = 0;
    if (l1 != 0) {
      std::uint32_t second = single.entries[(i << l1) & kMask];
      std::uint32_t l2 = (second >> 8) & kLengthMask;
      if (l2 != 0 && l1 + l2 <= kPairBits) {
        const std::uint32_t lines = (first >> 12) + (second >> 12);
        entry = (first & 0xFF) | (second & 0xFF) << 8 | (l1 + l2) << 16 | lines << 20 | 2u << 24;
      } else {
        entry = (first & 0xFF) | l1 << 16 | (first >> 12) << 20 | 1u << 24;
      }
    }
    pairs->entries[i] = entry;
  }
}

void BuildDecodeTables(const Lengths& lengths, int longest, DecodeTables* tables) {
  tables->slow.Build(lengths);
  BuildFastTable(tables->slow, kFastBits, &tables->fast);
  tables->longest = longest;
}

// The built-in code serves most short texts: its tables are built once.
const DecodeTables& BuiltInTables() {
  static const DecodeTables* tables = [] {
    auto* t = new DecodeTables;
    const Lengths& lengths = text_model::BuiltInLengths();
    BuildDecodeTables(lengths, *std::max_element(lengths.begin(), lengths.end()), t);
    return t;
  }();
  return *tables;
}

// One code by the table of single values, into *dst; with kLines the line ends in `*lines`.
template <bool kLines>
inline QUORVEL_ALWAYS_INLINE void DecodeSingle(BitReader& reader, const DecodeTables& tables,
                                               std::uint8_t* dst, std::uint64_t* lines) {
  std::uint32_t entry = tables.fast.entries[reader.Peek(kFastBits)];
  std::uint32_t value;
  if (entry != 0) {
    reader.Skip(static_cast<int>((entry >> 8) & kLengthMask));
    value = entry & 0xFF;
    if constexpr (kLines) *lines += entry >> 12;
  } else {
    value = tables.slow.Decode(reader);
    if constexpr (kLines) *lines += IsLineEnd(value);
  }
  *dst = static_cast<std::uint8_t>(value);
}

// Decodes bytes out[i..count) one code a look-up, the last ones with a careful refill.
// The caller checks the reader for an overrun afterwards.
template <int kPerRefill, bool kLines>
std::uint64_t DecodeSinglesFast(BitReader& reader, const DecodeTables& tables, std::uint8_t* out,
                                std::uint64_t i, std::uint64_t count, std::uint64_t* lines) {
  while (i + kPerRefill <= count && reader.Fast()) {
    reader.Refill();
    for (int k = 0; k < kPerRefill; ++k) DecodeSingle<kLines>(reader, tables, out + i + k, lines);
    i += kPerRefill;
  }
  return i;
}

template <bool kLines>
void DecodeSingles(BitReader& reader, const DecodeTables& tables, std::uint8_t* out,
                   std::uint64_t i, std::uint64_t count, std::uint64_t* lines) {
  // One refill gives 56 bits: four codes of at most 14 bits, or three of 15.
  if (tables.longest <= 14) {
    i = DecodeSinglesFast<4, kLines>(reader, tables, out, i, count, lines);
  } else {
    i = DecodeSinglesFast<3, kLines>(reader, tables, out, i, count, lines);
  }
  for (; i < count; ++i) {
    reader.Refill();
    DecodeSingle<kLines>(reader, tables, out + i, lines);
    if (reader.Overrun()) break;
  }
}

// Decodes `count` bytes into `out`, two a look-up with `pairs` (built for long payloads); with
// kLines, returns the line ends among them.
template <bool kLines>
std::uint64_t DecodePayload(BitReader& stream, const DecodeTables& tables, const PairTable* pairs,
                            std::uint8_t* out, std::uint64_t count) {
  // A local copy of the reader stays in registers: stores of bytes through `out` could alias
  // the caller's reader, which would make the compiler reload it after every byte.
  BitReader reader = stream;
  std::uint64_t i = 0;
  std::uint64_t lines = 0;
  if (pairs != nullptr) {
    auto two = [&] {
      std::uint32_t entry = pairs->entries[reader.Peek(kPairBits)];
      if (entry >> 24 == 0) {
        const std::uint32_t value = tables.slow.Decode(reader);
        if constexpr (kLines) lines += IsLineEnd(value);
        out[i++] = static_cast<std::uint8_t>(value);
        return;
      }
      out[i] = static_cast<std::uint8_t>(entry);
      out[i + 1] = static_cast<std::uint8_t>(entry >> 8);  // a spare byte when one value
      reader.Skip(static_cast<int>((entry >> 16) & kLengthMask));
      if constexpr (kLines) lines += (entry >> 20) & 3;
      i += entry >> 24;
    };
    // Up to three look-ups of 15 bits at most a refill; they write up to 6 bytes, and one more.
    while (i + 7 <= count && reader.Fast()) {
      reader.Refill();
      two();
      two();
      two();
    }
  }
  DecodeSingles<kLines>(reader, tables, out, i, count, &lines);
  stream = reader;
  return lines;
}

// Decodes an order-0 payload of `count` bytes into `out`, checking the seek points of `seek`
// (if any) as it reaches them. The caller checks the end of the stream.
Error DecodeOrder0(BitReader& reader, const DecodeTables& tables, const PairTable* pairs,
                   std::uint8_t* out, std::uint64_t count, SeekPointCheck* seek) {
  const std::uint64_t payload = reader.BitsConsumed();
  std::uint64_t from = 0;
  std::uint64_t lines = 0;
  while (seek != nullptr && seek->next() != SeekPointCheck::kNoPoint) {
    const std::uint64_t at = seek->next();
    lines += DecodePayload<true>(reader, tables, pairs, out + from, at - from);
    seek->Add({out + from, static_cast<std::size_t>(at - from)});
    Error error = seek->Reached(reader.BitsConsumed() - payload, lines);
    if (error != Error::kOk) return reader.Overrun() ? Error::kTruncated : error;
    from = at;
  }
  DecodePayload<false>(reader, tables, pairs, out + from, count - from);
  return Error::kOk;
}

}  // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input, Methods methods) {
  Plan best;
  const std::uint16_t check = CheckOf(input);
  best.header.method = Method::kStoredChecked;
  best.header.length = input.size();
  best.header.check = check;
  best.bits = 8 * (std::uint64_t{input.size()} + StoredHead(Method::kStoredChecked));

  // A calculator text is coded as one: its frame costs a few header bits instead of six
  // coded bytes, and no value of the frame needs a code.
  Header header;
  header.length = input.size();
  header.check = check;
  const bool text = FindTextFrame(input, &header.frame);
  if (text) {
    std::span<const std::uint8_t> body = BodyOf(input);
    AddHuffmanPlans(CountSymbols(body), body.size(), header, Method::kTextTableChecked,
                    Method::kTextBuiltInChecked, body, &best);
  } else {
    AddHuffmanPlans(CountSymbols(input), input.size(), header, Method::kTableChecked,
                    Method::kBuiltInChecked, {}, &best);
  }
  GrammarPlan grammar;
  if (text && methods == Methods::kAll) {
    const std::span<const std::uint32_t> minimums =
        std::span(kRepeatMinimums)
            .first(BodyOf(input).size() < kEveryRepeatMinimumBelow ? std::size(kRepeatMinimums)
                                                                   : 1);
    grammar = PlanGrammar(header.frame, BodyOf(input), TheBuiltInGrammar(), minimums);
    grammar.check = check;
    if (grammar.bits != 0) AddSeekPoints(BodyOf(input), &grammar);
  }
  const bool use_grammar = grammar.bits != 0 && WholeBytes(grammar.bits) < WholeBytes(best.bits);

  std::vector<std::uint8_t> out(use_grammar ? WholeBytes(grammar.bits) : WholeBytes(best.bits));
  const Header& h = best.header;
  BitWriter writer(out.data());
  if (use_grammar) {
    WriteGrammar(grammar, writer);
  } else if (IsStored(h.method)) {
    WriteHeader(h, writer);
    writer.Finish();
    std::copy(input.begin(), input.end(), out.begin() + StoredHead(h.method));
    return out;
  } else {
    WriteHeader(h, writer);
    if (h.present >= 2) {
      std::span<const std::uint8_t> coded = IsText(h.method) ? BodyOf(input) : input;
      EncodePayload(coded, h.lengths, writer);
    }
  }
  [[maybe_unused]] std::uint8_t* end = writer.Finish();
  assert(end == out.data() + out.size());
  return out;
}

namespace {

// The checks of the end of a stream once its last code was read.
Error EndOfStream(BitReader& reader) {
  if (reader.Overrun()) return Error::kTruncated;
  if (reader.BitsLeft() >= 8) return Error::kLengthMismatch;
  if (reader.Read(static_cast<int>(reader.BitsLeft())) != 0) return Error::kBadStream;
  return Error::kOk;
}

// How a stream's body is decoded.
enum class Coding {
  kStored,
  kGrammar,
  kOneValue,  // order-0 with one value: no bits, the value repeated
  kHuffman,   // order-0 with two values or more
};

Coding CodingOf(const Header& h) {
  if (IsStored(h.method)) return Coding::kStored;
  if (IsGrammar(h.method)) return Coding::kGrammar;
  return h.present == 1 ? Coding::kOneValue : Coding::kHuffman;
}

// The value of an order-0 code of one value.
std::uint8_t OnlyValue(const Header& h) {
  return static_cast<std::uint8_t>(
      std::find_if(h.lengths.begin(), h.lengths.end(), [](std::uint8_t l) { return l != 0; }) -
      h.lengths.begin());
}

// Reads the header of `stream` up to its payload, a grammar's rules and code included (into
// `grammar`, whose check value becomes the header's), and refuses before anything is allocated
// a decoded length above `max_output` or one that the bits left cannot hold: every code takes
// a bit at least and gives one byte (order-0) or at most the longest expansion (grammar).
Error Open(std::span<const std::uint8_t> stream, BitReader& reader, std::uint64_t max_output,
           Header* h, GrammarHeader* grammar) {
  Error error = ReadHeader(stream, reader, h);
  if (error != Error::kOk) return error;
  std::uint64_t most_a_bit = 0;  // the most bytes a bit of the payload can give; 0: any
  switch (CodingOf(*h)) {
    case Coding::kGrammar:
      error = ReadGrammarHeader(reader, h->method, grammar);
      if (error != Error::kOk) return error;
      h->check = grammar->check;
      most_a_bit = grammar->longest;
      break;
    case Coding::kHuffman:
      most_a_bit = 1;
      break;
    case Coding::kStored:
    case Coding::kOneValue:
      break;
  }
  if (most_a_bit != 0 && h->coded > reader.BitsLeft() * most_a_bit) return Error::kTruncated;
  if (h->length > max_output) return Error::kTooLarge;
  return Error::kOk;
}

// The seek points of an order-0 code of one value, whose codes take no bits: each code starts at
// bit 0, where no point can be.
Error CheckOneValue(std::uint8_t value, const std::uint8_t* body, SeekPointCheck* seek) {
  std::uint64_t from = 0;
  while (seek != nullptr && seek->next() != SeekPointCheck::kNoPoint) {
    const std::uint64_t at = seek->next();
    seek->Add({body + from, static_cast<std::size_t>(at - from)});
    Error error = seek->Reached(0, IsLineEnd(value) * at);
    if (error != Error::kOk) return error;
    from = at;
  }
  return Error::kOk;
}

// The decoded data of a stream opened with `h`, checking its seek points with `seek` (null when
// it has none); the caller checks its check value.
Error DecodeWhole(std::span<const std::uint8_t> stream, const Header& h,
                  const GrammarHeader& grammar, BitReader& reader,
                  std::vector<std::uint8_t>* output, SeekPointCheck* seek) {
  const Coding coding = CodingOf(h);
  if (coding == Coding::kStored) {
    output->assign(stream.begin() + static_cast<std::ptrdiff_t>(StoredHead(h.method)),
                   stream.end());
    return Error::kOk;
  }
  Error error = Error::kOk;
  // The grammar decoder may write kGrammarSlack bytes past the body.
  output->resize(coding == Coding::kGrammar ? h.length + kGrammarSlack : h.length);
  std::uint8_t* body = output->data() + (IsText(h.method) ? kFrameHead : 0);
  switch (coding) {
    case Coding::kGrammar:
      error = DecodeGrammarPayload(grammar, reader, body, h.coded, seek);
      break;
    case Coding::kOneValue:
      std::fill_n(body, h.coded, OnlyValue(h));
      error = CheckOneValue(OnlyValue(h), body, seek);
      break;
    case Coding::kHuffman: {
      if (h.coded == 0) break;
      DecodeTables own;
      if (HasTable(h.method)) BuildDecodeTables(h.lengths, h.longest, &own);
      const DecodeTables& tables = HasTable(h.method) ? own : BuiltInTables();
      PairTable pairs;
      const bool two = h.coded >= kPairThreshold;
      if (two) BuildPairTable(tables, &pairs);
      error = DecodeOrder0(reader, tables, two ? &pairs : nullptr, body, h.coded, seek);
      break;
    }
    case Coding::kStored:
      break;
  }
  if (error == Error::kOk) error = EndOfStream(reader);
  output->resize(h.length);
  if (IsText(h.method)) WriteFrame(h.frame, output->data());
  return error;
}

}  // namespace

Error Decompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>* output,
                 std::uint64_t max_output) {
  output->clear();
  BitReader reader(stream);
  Header h;
  GrammarHeader grammar;
  Error error = Open(stream, reader, max_output, &h, &grammar);
  if (error != Error::kOk) return error;
  // The seek points' check sums what comes before the last point; the rest follows here.
  SeekPointCheck seek(h.seek, h.frame);
  error = DecodeWhole(stream, h, grammar, reader, output, h.seek.empty() ? nullptr : &seek);
  if (error == Error::kOk && CarriesCheck(h.method)) {
    Check sums = h.seek.empty() ? Check() : seek.sums();
    const std::size_t summed = h.seek.empty() ? 0 : kFrameHead + seek.done();
    sums.Add(std::span<const std::uint8_t>(*output).subspan(summed));
    if (sums.Value() != h.check) error = Error::kBadCheck;
  }
  if (error != Error::kOk) output->clear();
  return error;
}

struct StreamDecoder::State {
  std::span<const std::uint8_t> stream;
  BitReader reader{std::span<const std::uint8_t>()};
  Header header;
  std::uint64_t given = 0;  // bytes of the decoded data given so far
  std::uint8_t head[kFrameHead] = {};
  Check check;                       // of the bytes given, for the methods that carry a check value
  DecodeTables tables;               // order-0 with a table
  std::unique_ptr<PairTable> pairs;  // order-0, a long payload
  GrammarHeader grammar;
  std::unique_ptr<GrammarViewer> viewer;
  SeekPointCheck seek{{}, {}};  // of the header's points, once started
  std::uint64_t payload = 0;    // the bit of the first code
  std::uint64_t lines = 0;      // line ends given
  bool started = false;
  Error error = Error::kOk;
};

StreamDecoder::StreamDecoder(std::span<const std::uint8_t> stream) : state_(new State) {
  state_->stream = stream;
  state_->reader = BitReader(stream);
}

StreamDecoder::~StreamDecoder() { delete state_; }

std::uint64_t StreamDecoder::length() const { return state_->header.length; }

Error StreamDecoder::Start(std::uint64_t max_output) {
  State& st = *state_;
  Header& h = st.header;
  Error error = Open(st.stream, st.reader, max_output, &h, &st.grammar);
  if (error != Error::kOk) return st.error = error;
  if (IsText(h.method)) WriteHead(h.frame, st.head);
  st.seek = SeekPointCheck(h.seek, h.frame);
  st.payload = st.reader.BitsConsumed();
  const Coding coding = CodingOf(h);
  if (coding == Coding::kGrammar) {
    st.viewer = std::make_unique<GrammarViewer>(st.stream, st.grammar, st.reader, h.frame);
  } else if (coding == Coding::kHuffman) {
    if (HasTable(h.method)) BuildDecodeTables(h.lengths, h.longest, &st.tables);
    if (h.coded >= kPairThreshold) {
      st.pairs = std::make_unique<PairTable>();
      BuildPairTable(HasTable(h.method) ? st.tables : BuiltInTables(), st.pairs.get());
    }
  }
  st.started = true;
  return Error::kOk;
}

Error StreamDecoder::Read(std::span<std::uint8_t> out, std::size_t* got) {
  State& st = *state_;
  const Header& h = st.header;
  *got = 0;
  if (!st.started) return st.error == Error::kOk ? Error::kBadHeader : st.error;
  // The end of an order-0 or stored stream: its check value, if it carries one.
  auto finish = [&st, &h](Error error) {
    if (error == Error::kOk && CarriesCheck(h.method) && st.check.Value() != h.check) {
      error = Error::kBadCheck;
    }
    return error;
  };
  if (CodingOf(h) == Coding::kStored) {
    std::size_t n = std::min<std::uint64_t>(out.size(), h.length - st.given);
    std::copy_n(st.stream.begin() + static_cast<std::ptrdiff_t>(StoredHead(h.method) + st.given), n,
                out.begin());
    st.given += n;
    st.check.Add(out.first(n));
    *got = n;
    return n > 0 ? Error::kOk : finish(Error::kOk);
  }
  const std::uint64_t head = IsText(h.method) ? kFrameHead : 0;
  const std::uint64_t body_end = head + h.coded;
  std::size_t n = 0;
  while (n < out.size() && st.given < h.length) {
    if (st.given < head) {
      out[n++] = st.head[st.given++];
    } else if (st.given < body_end) {
      // A piece ends at the next seek point, to check it there.
      const std::uint64_t point = st.seek.next();
      const std::uint64_t stop = point == SeekPointCheck::kNoPoint ? body_end : head + point;
      std::size_t count = std::min<std::uint64_t>(out.size() - n, stop - st.given);
      std::uint8_t* to = out.data() + n;
      if (st.viewer) {
        for (std::size_t i = 0; i < count; ++i) {
          Error error = st.viewer->Next(to + i);
          if (error != Error::kOk) return error;
          st.lines += IsLineEnd(to[i]);
        }
      } else if (CodingOf(h) == Coding::kOneValue) {
        std::fill_n(to, count, OnlyValue(h));
        st.lines += IsLineEnd(OnlyValue(h)) * count;
      } else {
        st.lines += DecodePayload<true>(st.reader, HasTable(h.method) ? st.tables : BuiltInTables(),
                                        st.pairs.get(), to, count);
        if (st.reader.Overrun()) return Error::kTruncated;
      }
      n += count;
      st.given += count;
      if (point != SeekPointCheck::kNoPoint) {
        st.seek.Add({to, count});
        if (st.given == stop) {
          // Where the next code starts: none does while the viewer holds symbols of one.
          std::uint64_t bit = st.reader.BitsConsumed() - st.payload;
          if (st.viewer) {
            const GrammarViewer::Mark mark = st.viewer->Save();
            bit = mark.height == 0 ? mark.bit - st.payload : SeekPointCheck::kNoCode;
          }
          Error error = st.seek.Reached(bit, st.lines);
          if (error != Error::kOk) return error;
        }
      }
    } else {
      out[n++] = st.given + 2 == h.length ? kBodyEnd : kEndTag;
      ++st.given;
    }
  }
  *got = n;
  if (st.viewer) return n > 0 ? Error::kOk : st.viewer->Finish();
  st.check.Add(out.first(n));
  return n > 0 ? Error::kOk : finish(EndOfStream(st.reader));
}

}  // namespace huffman
