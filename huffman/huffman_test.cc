#include "huffman/huffman.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "huffman/check.h"
#include "huffman/format.h"
#include "huffman/grammar.h"
#include "huffman/test_streams.h"
#include "huffman/testing/reference_decoder.h"

namespace huffman {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadCorpus(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/bench/corpus/" + name, std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(in)), {});
  // A missing file fails the test here but does not stop it: the caller goes on with an empty
  // vector.
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

// Wraps `body` as a calculator text: a big-endian size field, a cursor of 1, the body, then 00 E0.
// The size field counts everything after itself, so an empty body gives 00 04 00 01 00 E0. A body
// above 65531 bytes would not fit the 16-bit field.
Bytes Text(const Bytes& body) {
  std::size_t size_field = body.size() + 4;
  Bytes data(body.size() + 6);
  data[0] = static_cast<std::uint8_t>(size_field >> 8);
  data[1] = static_cast<std::uint8_t>(size_field);
  data[3] = 1;
  std::copy(body.begin(), body.end(), data.begin() + 4);
  data[body.size() + 5] = 0xE0;
  return data;
}

// The method is the low four bits of the first byte; at() throws on an empty stream.
Method MethodOf(const Bytes& stream) { return static_cast<Method>(stream.at(0) & 0xF); }

// Value k comes up with probability p(1 - p)^k, so a smaller p spreads the bytes wider: the mean
// is about 2.3 for p = 0.3 and 49 for p = 0.02. The tail above 255 is folded into 255.
Bytes Skewed(std::size_t size, double p, unsigned seed) {
  std::mt19937 random(seed);
  std::geometric_distribution<int> geometric(p);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(std::min(geometric(random), 255));
  return data;
}

// Counts that grow like Fibonacci numbers give codes as long as the alphabet (less one): with
// 24 values the 15-bit limit binds, with 14 the codes still pass the 11 bits of our decoder's
// fast table.
Bytes LongCodes(int values) {
  Bytes data;
  std::uint64_t a = 1, b = 1;
  for (int s = 0; s < values; ++s) {
    // The counts run 1, 1, 2, 3, 5 and so on, which makes 986 bytes for 14 values and 121392 for
    // 24.
    data.insert(data.end(), a, static_cast<std::uint8_t>('A' + s));
    std::uint64_t c = a + b;
    a = b;
    b = c;
  }
  std::shuffle(data.begin(), data.end(), std::mt19937(5));
  return data;
}

struct RoundTrip {
  Bytes input;
  const char* why;
};

std::vector<RoundTrip> RoundTrips() {
  std::mt19937 random(4);
  Bytes all_values(256);
  for (int i = 0; i < 256; ++i) all_values[i] = static_cast<std::uint8_t>(i);
  Bytes random_bytes(10000);
  for (auto& b : random_bytes) b = static_cast<std::uint8_t>(random());
  Bytes two(10001);
  for (std::size_t i = 0; i < two.size(); ++i) two[i] = i % 3 ? 'a' : 'b';
  Bytes big;  // 5 MB: texts, some binary, all 256 values
  Bytes text = ReadCorpus("fr_faq_chapitre3.bin");
  while (big.size() < 5'000'000) {
    // The 256 values added on each pass also let the loop end if the corpus file could not be
    // read.
    big.insert(big.end(), text.begin(), text.end());
    big.insert(big.end(), all_values.begin(), all_values.end());
  }
  // 65531 + 4 = 65535, the largest size field that 16 bits can hold.
  Bytes long_body(65531);
  for (std::size_t i = 0; i < long_body.size(); ++i) {
    long_body[i] = static_cast<std::uint8_t>(i * i % 251);
  }
  return {
      {{}, "empty"},
      {{'a'}, "one byte"},
      {Bytes(100000, 'z'), "one distinct byte, repeated"},
      {two, "two values"},
      {Skewed(20000, 0.3, 1), "skewed"},
      {all_values, "all 256 values once"},
      {Skewed(70000, 0.02, 2), "all 256 values, skewed"},
      {random_bytes, "random"},
      {LongCodes(24), "codes of 15 bits"},
      {ReadCorpus("fr_faq_chapitre3.bin"), "a French calculator text"},
      {ReadCorpus("en_ssl_cert_readme.bin"), "a short English calculator text"},
      {Text({}), "a calculator text with an empty body"},
      {Text(Bytes(5000, ' ')), "a calculator text of one repeated value"},
      {Text(long_body), "the longest calculator text"},
      {big, "5 MB"},
  };
}

TEST(Huffman, RoundTrips) {
  for (const RoundTrip& c : RoundTrips()) {
    Bytes stream = Compress(c.input);
    EXPECT_LE(stream.size(), c.input.size() + 3) << c.why;
    EXPECT_TRUE(CarriesCheck(MethodOf(stream))) << c.why;
    Bytes back;
    ASSERT_EQ(ErrorName(Decompress(stream, &back)), std::string("ok")) << c.why;
    EXPECT_TRUE(back == c.input) << c.why;
    if (c.input.size() <= 100000) {
      Bytes reference(c.input.size());
      EXPECT_EQ(ReferenceDecoder(stream).Decode(reference), static_cast<long long>(c.input.size()))
          << c.why;
      EXPECT_TRUE(reference == c.input) << c.why;
    }
  }
}

TEST(Huffman, ChoosesTheFormThatFits) {
  struct Case {
    Bytes input;
    Method method;
    std::size_t max_size;
    const char* why;
  };
  std::mt19937 random(6);
  Bytes random_bytes(3000);
  for (auto& b : random_bytes) b = static_cast<std::uint8_t>(random());
  const Case cases[] = {
      {{}, Method::kStoredChecked, 3, "empty input: the format byte and the check value"},
      {random_bytes, Method::kStoredChecked, 3003, "incompressible: stored, three bytes more"},
      {Bytes(1 << 20, 'z'), Method::kTableChecked, 66, "one value: a table and no payload"},
      {ReadCorpus("fr_faq_chapitre3.bin"), Method::kGrammarTableReferences, 8100,
       "a long text with long repeats: a grammar, and references to them"},
      {ReadCorpus("en_mpl2_license.bin"), Method::kGrammarTable, 5200,
       "a long text whose repeats do not pay as references: a grammar alone"},
      {ReadCorpus("fr_faq_forum.bin"), Method::kGrammarBuiltIn, 150,
       "a short text: built-in grammar"},
      {Text({}), Method::kTextBuiltInChecked, 5, "an empty text: its header alone"},
  };
  for (const Case& c : cases) {
    Bytes stream = Compress(c.input);
    EXPECT_EQ(static_cast<int>(MethodOf(stream)), static_cast<int>(c.method)) << c.why;
    EXPECT_LE(stream.size(), c.max_size) << c.why;
  }
}

// Every proper prefix of a stream is refused; so is every stream with a flipped bit unless it
// still decodes to the same data or to data of the same check value, which no check of 16 bits
// can tell (the reference decoder must then agree), and nothing reads outside the stream (run
// under the sanitizers to see it).
TEST(Huffman, TruncatedAndCorruptedStreams) {
  const Bytes inputs[] = {
      ReadCorpus("en_yes_man_desc.bin"),
      ReadCorpus("fr_faq_bogues.bin"),
      Skewed(3000, 0.2, 3),
      Bytes(1000, 'q'),
      LongCodes(14),
      Skewed(300, 0.0001, 7),  // stored
  };
  for (const Bytes& input : inputs) {
    Bytes stream = Compress(input);
    ASSERT_TRUE(CarriesCheck(MethodOf(stream)));
    Bytes out;
    Bytes reference(1 << 20);
    for (std::size_t size = 0; size < stream.size(); ++size) {
      Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_NE(Decompress(prefix, &out), Error::kOk) << size << " of " << stream.size();
    }
    const std::size_t flips = std::min<std::size_t>(stream.size() * 8, 1500);
    for (std::size_t bit = 0; bit < flips; ++bit) {
      Bytes bad = stream;
      bad[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      Error error = Decompress(bad, &out, reference.size());
      long long got = ReferenceDecoder(bad).Decode(reference);
      if (error == Error::kOk) {
        ASSERT_EQ(got, static_cast<long long>(out.size())) << "bit " << bit;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin())) << "bit " << bit;
        EXPECT_TRUE(out == input || CheckOf(out) == CheckOf(input)) << "bit " << bit;
      } else if (error != Error::kTooLarge) {
        EXPECT_EQ(got, -1) << "bit " << bit << ": " << ErrorName(error);
      }
    }
  }
}

// Decodes `stream` with StreamDecoder in pieces of `piece` bytes into *out.
Error StreamDecode(const Bytes& stream, std::size_t piece, Bytes* out) {
  out->clear();
  StreamDecoder decoder(stream);
  Error error = decoder.Start();
  Bytes buffer(piece);
  for (std::size_t got = 1; error == Error::kOk && got != 0;) {
    error = decoder.Read(buffer, &got);
    out->insert(out->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return error;
}

// The decoder of a whole stream and the one of pieces agree: the same data, the same refusals,
// whatever the size of the pieces (they end anywhere beside the seek points).
TEST(Huffman, StreamDecoderAgreesWithDecompress) {
  const Bytes long_text = LongText(400);
  for (const Bytes& stream :
       {Compress(long_text), Compress(long_text, Methods::kOrder0), Compress(Skewed(20000, 0.3, 1)),
        Compress(ReadCorpus("en_yes_man_desc.bin"))}) {
    Bytes whole;
    ASSERT_EQ(Decompress(stream, &whole), Error::kOk);
    for (std::size_t piece : {1, 3071, 1 << 16}) {
      Bytes pieces;
      EXPECT_EQ(StreamDecode(stream, piece, &pieces), Error::kOk) << piece;
      EXPECT_TRUE(pieces == whole) << piece;
    }
  }
  for (const MalformedStream& c : MalformedStreams()) {
    Bytes out;
    EXPECT_NE(StreamDecode(c.stream, 4096, &out), Error::kOk) << c.why;
  }
}

// A reference may start at any bit before its own code and take any count of symbols: decoded
// from a bit inside a code, the symbols no longer end where the sequence's did, and may run into
// the reference's own code and fields, or start past them. Both decoders give the same data or
// the same refusal for every such place and count, and the reference decoder agrees; in a short
// body and in one long enough for the decoder's table of every symbol's bytes.
TEST(Huffman, BothDecodersAgreeOnAReferenceFromAnyBit) {
  const std::string words = "the quick brown fox jumps over the lazy dog, 0123456789";
  HandStream short_body{kWholeExpansion, {}, {}};
  std::uint64_t own = 0;  // the bit of the reference's code
  for (char c : words) {
    short_body.payload.push_back(static_cast<std::uint8_t>(c));
    own += TheBuiltInGrammar().lengths()[static_cast<std::uint8_t>(c)];
  }
  short_body.payload.push_back(kReferenceSymbol);
  for (char c : std::string(" end")) short_body.payload.push_back(static_cast<std::uint8_t>(c));
  HandStream long_body = short_body;
  long_body.payload.insert(long_body.payload.end(), 4200, 'x');
  struct Body {
    const HandStream* hand;
    std::vector<std::uint32_t> counts;
    std::uint64_t step;  // between the bits tried
  };
  const Body bodies[] = {
      {&short_body, {1, 3, 7, 56, 60}, 1},
      {&long_body, {7, 56}, 7},
  };
  std::set<std::string> outcomes;
  for (const Body& body : bodies) {
    HandStream hand = *body.hand;
    for (std::uint32_t count : body.counts) {
      for (std::uint64_t bit = 0; bit <= own; bit += body.step) {
        hand.references = {{0, count, static_cast<long long>(bit)}};
        Bytes expansion;
        const Bytes stream = WriteByHand(hand, &expansion);
        Bytes whole, pieces, reference(1 << 16);
        const Error error = Decompress(stream, &whole);
        const std::string where = std::to_string(hand.payload.size()) + " symbols, bit " +
                                  std::to_string(bit) + ", " + std::to_string(count) + " taken";
        EXPECT_EQ(ErrorName(StreamDecode(stream, 4096, &pieces)), std::string(ErrorName(error)))
            << where;
        EXPECT_EQ(ReferenceDecoder(stream).Decode(reference) >= 0, error == Error::kOk) << where;
        if (error == Error::kOk) {
          EXPECT_TRUE(whole == expansion && pieces == expansion) << where;
        }
        outcomes.insert(ErrorName(error));
      }
    }
  }
  // The cases meet every outcome a reference has.
  for (Error e : {Error::kOk, Error::kBadStream, Error::kLengthMismatch, Error::kBadCheck}) {
    EXPECT_EQ(outcomes.count(ErrorName(e)), 1u) << ErrorName(e);
  }
}

// Each field of a seek point is checked by both decoders, in each method with points, at the
// last point as at the first: its bit, its line (which the kit does not count, so these are not
// among the shared malformed streams), its line start, its check value.
TEST(Huffman, BothDecodersCheckEveryFieldOfEverySeekPoint) {
  struct Damage {
    void (*change)(SeekPoints&);
    const char* why;
  };
  const Damage damages[] = {
      {[](SeekPoints& p) { ++p.back().bit; }, "the last point a bit off its code"},
      {[](SeekPoints& p) { ++p.back().line; }, "the last point a line late"},
      {[](SeekPoints& p) { --p.back().line; }, "the last point a line early"},
      {[](SeekPoints& p) { ++p[0].line; }, "the first point a line late"},
      {[](SeekPoints& p) { p.back().line_start = !p.back().line_start; },
       "the last point wrong about its line start"},
      {[](SeekPoints& p) { p.back().check ^= 0x100; }, "the last point's check value wrong"},
  };
  const Bytes long_text = LongText(400);
  for (Methods methods : {Methods::kAll, Methods::kOrder0}) {
    const Bytes stream = Compress(long_text, methods);
    ASSERT_NE(stream[0] & kSeekFlag, 0u);
    for (const Damage& d : damages) {
      const Bytes bad = WithSeekPoints(stream, d.change);
      Bytes out(long_text.size());
      EXPECT_EQ(Decompress(bad, &out), Error::kBadCheck) << d.why;
      EXPECT_EQ(StreamDecode(bad, 4096, &out), Error::kBadCheck) << d.why;
      EXPECT_EQ(ReferenceDecoder(bad).Decode(out), -1) << d.why;
    }
  }
}

// A seek point inside a symbol's expansion, its other fields all as a decoder finds them there
// (the bit of the code after that symbol), is refused: decoding cannot start there.
TEST(Huffman, BothDecodersRefuseASeekPointInsideASymbol) {
  const Bytes text = LongText(400);
  const Bytes stream = Compress(text);
  BitReader reader(stream);
  Header h;
  ASSERT_EQ(ReadHeader(stream, reader, &h), Error::kOk);
  GrammarHeader grammar;
  ASSERT_EQ(ReadGrammarHeader(reader, h.method, &grammar), Error::kOk);
  ASSERT_GE(h.seek.size(), 2u);
  const std::uint64_t payload = reader.BitsConsumed();
  // What a point at the viewer's place would say, found as at the first point, then at the
  // first place after it where the viewer is inside a symbol.
  GrammarViewer viewer(stream, grammar, reader, h.frame);
  std::uint32_t at = 0;
  auto found = [&] {
    const std::span<const std::uint8_t> before(text.data(), kFrameHead + at);
    const std::span<const std::uint8_t> body = before.subspan(kFrameHead);
    return SeekPoint{at, static_cast<std::uint32_t>(viewer.Save().bit - payload),
                     static_cast<std::uint32_t>(std::count(body.begin(), body.end(), 0x0D)),
                     body.back() == 0x0D, CheckOf(before)};
  };
  std::uint8_t byte = 0;
  for (; at < h.seek[0].at; ++at) ASSERT_EQ(viewer.Next(&byte), Error::kOk);
  ASSERT_EQ(found(), h.seek[0]);
  for (; viewer.Save().height == 0; ++at) ASSERT_EQ(viewer.Next(&byte), Error::kOk);
  ASSERT_LT(at, h.seek[1].at);
  const SeekPoint inside = found();
  const Bytes bad = WithSeekPoints(stream, [&](SeekPoints& p) { p[0] = inside; });
  Bytes out(text.size());
  EXPECT_EQ(Decompress(bad, &out), Error::kBadCheck);
  EXPECT_EQ(StreamDecode(bad, 4096, &out), Error::kBadCheck);
  EXPECT_EQ(ReferenceDecoder(bad).Decode(out), -1);
}

// Every refusal has a name of its own, which the tools print and the kit's tests compare, and a
// message for the user; a value out of range is named as unknown.
TEST(Huffman, ErrorsHaveDistinctNamesAndMessages) {
  std::set<std::string> names;
  for (int k = 0; k < kErrorCount; ++k) {
    const Error error = static_cast<Error>(k);
    EXPECT_STRNE(ErrorName(error), "unknown error") << k;
    EXPECT_STRNE(ErrorMessage(error), "unknown error") << k;
    EXPECT_STRNE(ErrorMessage(error), "") << k;
    EXPECT_TRUE(names.insert(ErrorName(error)).second) << ErrorName(error) << " twice";
  }
  EXPECT_STREQ(ErrorName(static_cast<Error>(kErrorCount)), "unknown error");
}

}  // namespace
}  // namespace huffman
