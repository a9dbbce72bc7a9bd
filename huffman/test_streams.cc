/*
 * Builds streams for tests: texts in their frame, streams altered bit by bit or written without
 * the compressor, and a list of malformed ones with the error each should give. Most alterations
 * read the header to find where a field lies, turn the stream into a string of '0' and '1', edit
 * that and pack it again. Hand-made streams fill a Header, size the buffer from HeaderBits and
 * then write through a BitWriter. MalformedStreams draws on nearly all of these, and takes in the
 * failing cases of HandGrammarCases as well.
 */
#include "huffman/test_streams.h"

#include "huffman/check.h"
#include "huffman/format.h"
#include "huffman/number_codes.h"
#include "huffman/testing/reference_decoder.h"
#include "huffman/text_model.h"

namespace huffman {

using Bytes = std::vector<std::uint8_t>;

// The size field wraps for a body past 65,531 bytes, as a test of the largest frames wants.
Bytes Text(const std::string& body, std::uint16_t cursor) {
  Bytes data(kFrameHead + body.size() + kFrameTail);
  // Only the size field wraps; the buffer still holds the whole body, so for such texts the field
  // no longer tells the real size.
  WriteHead({static_cast<std::uint16_t>(body.size() + kMinSizeField), cursor}, data.data());
  std::copy(body.begin(), body.end(), data.begin() + kFrameHead);
  data[data.size() - 2] = kBodyEnd;
  data[data.size() - 1] = kEndTag;
  return data;
}

namespace {

// Counts bits from the top bit of the first byte, as the stream is read: bit 21 is in byte 2 under
// the mask 0x04. The stream is taken by value, so the caller's copy stays as it was.
Bytes Flipped(Bytes stream, std::size_t bit) {
  stream[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
  return stream;
}

}  // namespace

// Lays out the format byte, the check value with its high byte first, then the data as it is. The
// data is copied to byte 3, so StoredHead must give 3 for this method.
Bytes StoredChecked(const Bytes& data) {
  const std::uint16_t check = CheckOf(data);
  Bytes out(StoredHead(Method::kStoredChecked) + data.size());
  out[0] = static_cast<std::uint8_t>(kFormatVersion << 4 | int(Method::kStoredChecked));
  out[1] = static_cast<std::uint8_t>(check >> 8);
  out[2] = static_cast<std::uint8_t>(check);
  std::copy(data.begin(), data.end(), out.begin() + 3);
  return out;
}

// Cuts the check value out of a checked stream and changes the format byte to the unchecked
// method. Gives an empty result for a method without a check value, for a grammar method and for a
// header that does not read. The stream must have at least one byte, as at(0) throws otherwise.
Bytes WithoutCheck(const Bytes& stream) {
  const Method method = static_cast<Method>(stream.at(0) & 0xF);
  BitReader reader(stream);
  Header h;
  if (!CarriesCheck(method) || IsGrammar(method) || ReadHeader(stream, reader, &h) != Error::kOk) {
    return {};
  }
  // The check value comes right after the format byte in a stored stream, after the frame's fields
  // and the seek table in a text, and after the length in other data. SeekBits is 0 without
  // points, so a text needs no case of its own for that.
  const std::size_t at = 8 + (IsStored(method) ? 0
                              : IsText(method) ? FrameFieldBits(h.frame) + SeekBits(h.seek, h.coded)
                                               : NumberBits(h.length, 6));
  std::string bits;
  for (std::uint8_t b : stream) {
    for (int i = 7; i >= 0; --i) bits += (b >> i & 1) ? '1' : '0';
  }
  // The seek table can stay as it is: its bit offsets count from the payload's first code, which
  // moves together with the codes after it.
  bits.erase(at, kCheckBits);
  Bytes out = FromBits(bits);
  // The seek flag must be kept, or a decoder would take the table for the fields that follow it.
  out[0] = static_cast<std::uint8_t>(FormatByte(Unchecked(method), !h.seek.empty()));
  return out;
}

// Makes the same text on every run, as the generator starts from a fixed number. Each line is a
// space, 3 to 9 words and the line's number, so no two lines are equal. `lines` must be at least
// 1, since the last line end is taken off again.
Bytes LongText(int lines) {
  static const char* const kWords[] = {"seek",   "point",  "line", "text", "calculator", "jump",
                                       "screen", "viewer", "a",    "of",   "the",        "to"};
  std::string body;
  std::uint32_t x = 12345;
  for (int k = 0; k < lines; ++k) {
    body += ' ';
    for (int w = 0; w < 3 + k % 7; ++w) {
      x = x * 1103515245 + 12345;
      // Uses the upper half of x, because the low bits of such a generator repeat after a few
      // steps.
      body += kWords[(x >> 16) % 12];
      body += ' ';
    }
    body += std::to_string(k) + '\r';
  }
  body.pop_back();
  return Text(body);
}

namespace {

std::string BitString(const Bytes& bytes) {
  std::string bits;
  for (std::uint8_t b : bytes) {
    for (int i = 7; i >= 0; --i) bits += (b >> i & 1) ? '1' : '0';
  }
  return bits;
}

}  // namespace

// Replaces the seek table in place and leaves all other bits alone, so that only the points can be
// at fault. The stream must have a header that reads and at least one point. `change` must keep
// the number of points and the widths; as these come from the last point, earlier ones can be
// changed freely while their values still fit.
Bytes WithSeekPoints(const Bytes& stream, const std::function<void(SeekPoints&)>& change) {
  BitReader reader(stream);
  Header h;
  ReadHeader(stream, reader, &h);
  const std::size_t at = 8 + FrameFieldBits(h.frame);
  const std::size_t size = SeekBits(h.seek, h.coded);
  SeekPoints points = h.seek;
  change(points);  // keeping the fields' widths: the table takes the same bits
  Bytes table(WholeBytes(size) + 4);
  BitWriter writer(table.data());
  PutSeekPoints(writer, points, h.coded);
  writer.Finish();
  std::string bits = BitString(stream);
  // The table was written from a byte boundary and padded at its end; substr drops the padding, so
  // exactly `size` bits take the place of `size` bits.
  bits.replace(at, size, BitString(table).substr(0, size));
  return FromBits(bits);
}

// An order-0 stream of `method` for `data` (a text's frame included in the coded bytes when the
// method is not a text method), with `check` as its check value: the plain Huffman methods,
// which the compressor writes for anything but a text, around a text for the kit.
Bytes Order0ByHand(Method method, const Bytes& data, std::uint16_t check) {
  Header h;
  h.method = method;
  h.length = h.coded = data.size();
  h.check = check;
  // A method with a table gets lengths fitted to this data; the others must use the built-in
  // lengths, since their header has no place for any.
  h.lengths = HasTable(method) ? BuildCodeLengths(CountSymbols(data), kMaxCodeLength)
                               : text_model::BuiltInLengths();
  // The count of values with a code has to agree with `lengths`, so it is taken from them.
  for (std::uint8_t l : h.lengths) h.present += l != 0;
  // The writer gets a bare pointer and cannot grow the buffer, so the exact size is added up
  // first: the header, then one code length for each byte.
  std::uint64_t bits = HeaderBits(h);
  for (std::uint8_t b : data) bits += h.lengths[b];
  Bytes out(WholeBytes(bits));
  BitWriter writer(out.data());
  WriteHeader(h, writer);
  Codes codes = AssignCanonicalCodes(h.lengths);
  for (std::uint8_t b : data) writer.Put(codes[b], h.lengths[b]);
  writer.Finish();
  return out;
}

namespace {

// A chain of `count` rules, each the previous one and a byte: rule k has the stack depth k + 1.
std::vector<Pair> Chain(std::uint32_t count) {
  // File rules are numbered from `base`, so base + k - 1 is the rule before rule k. Rule 0 makes 2
  // bytes and each later one a byte more: the last of Chain(25) has depth 25 and makes 26 bytes. A
  // count of 0 still gives rule 0.
  const std::uint32_t base = TheBuiltInGrammar().base();
  std::vector<Pair> rules = {{'a', 'b'}};
  for (std::uint32_t k = 1; k < count; ++k) rules.push_back({base + k - 1, 'c'});
  return rules;
}

}  // namespace

// Grammar streams described by their parts, some of them valid. Each case has its reason, the
// body's length, the file rules and the symbols of the sequence, with more fields where needed,
// then the error expected. The valid cases stand next to failing ones to fix a limit from both
// sides, as with the stack depths 24 and 25.
std::vector<HandCase> HandGrammarCases() {
  const std::uint32_t base = TheBuiltInGrammar().base();  // file rule 0, or the escape
  const std::uint32_t kRef = kReferenceSymbol;
  // The body's length must be that of the expansion unless the length is what is being tested, or
  // another error could come first. In the reference beside a rule, base makes 2 bytes, 'c' 1, the
  // reference to both 3, base again 2 and 'd' 1: 9 in all. Three symbols and a reference to all
  // three make 6.
  return {
      {"a rule of itself", {4, {{base, 'a'}}, {base}}, Error::kBadRules},
      {"two rules that use each other",
       {4, {{base + 1, 'a'}, {base, 'b'}}, {base}},
       Error::kBadRules},
      {"a loop through right symbols only",
       {4, {{'a', base}}, {base}},
       Error::kBadRules,
       Error::kLengthMismatch},
      {"a number past the last symbol", {4, {{'a', base + 1}}, {base}}, Error::kBadRules},
      {"a stack depth of 25", {26, Chain(25), {base + 24}}, Error::kBadRules},
      {"more file rules than allowed", {1, {}, {'a'}, 4097}, Error::kBadRules},
      {"an escape with no file rules", {2, {}, {base}}, Error::kBadStream},
      {"an escape to a rule that is not there",
       {2, {{'a', 'b'}, {'c', 'd'}, {'e', 'f'}}, {base + 3}},
       Error::kBadStream},
      {"a rule longer than what is left of the body",
       {2, {{'a', 'b'}}, {'x', base}},
       Error::kLengthMismatch},
      {"a length the stream cannot hold", {60000, {}, {'a'}}, Error::kTruncated},
      {"a wrong check value", {2, {{'a', 'b'}}, {base}, 0, 0x1234}, Error::kBadCheck},
      {"a stack depth of 24", {25, Chain(24), {base + 23}}, Error::kOk},
      {"rules on built-in rules", {6, {{300, 'z'}, {base, base}}, {base + 1}}, Error::kOk},
      // References (method 0x13): the escape with index R, a bit offset, a count less one.
      {"a reference", {6, {}, {'a', 'b', 'c', kRef}, 0, -1, {{0, 3}}}, Error::kOk},
      {"a reference to a rule and a byte, beside a rule",
       {9, {{'a', 'b'}}, {base, 'c', kRef, base, 'd'}, 0, -1, {{0, 2}}},
       Error::kOk},
      {"two references to one place",
       {6, {}, {'a', 'b', kRef, kRef}, 0, -1, {{0, 2}, {0, 2}}},
       Error::kOk},
      {"a reference to its own place",
       {4, {}, {'a', 'b', kRef}, 0, -1, {{2, 2}}},
       Error::kBadStream},
      {"a reference to a later place",
       {4, {}, {'a', 'b', kRef}, 0, -1, {{0, 2, -2}}},
       Error::kBadStream},
      {"a reference before any symbol", {2, {}, {kRef, 'a'}, 0, -1, {{0, 1}}}, Error::kBadStream},
      {"a reference into a reference",
       {7, {}, {'a', 'b', kRef, kRef}, 0, -1, {{0, 2}, {2, 1}}},
       Error::kBadStream},
      {"a reference that takes its own code",
       {5, {}, {'a', 'b', kRef}, 0, -1, {{0, 3}}},
       Error::kBadStream},
      {"a reference of more symbols than bytes to come",
       {4, {}, {'a', 'b', kRef}, 0, -1, {{0, 3, 0}}},
       Error::kLengthMismatch},
      {"a reference whose symbols run past the body",
       {3, {}, {'a', 'b', kRef}, 0, -1, {{0, 2}}},
       Error::kLengthMismatch},
      {"a body that ends inside a reference, before a byte it takes",
       {6, {{'a', 'b'}}, {'x', base, 'y', kRef}, 0, -1, {{1, 2}}},
       Error::kLengthMismatch},
      {"a reference from inside a code, past the place it comes back to",
       {12, {}, {'a', 'b', 'c', kRef}, 0, -1, {{0, 4, 10}}},
       Error::kBadStream},
      {"a reference with a wrong check value",
       {4, {}, {'a', 'b', kRef}, 0, 0x1234, {{0, 2}}},
       Error::kBadCheck},
  };
}

// Collects streams that a decoder must refuse, each with its error and a description, and for many
// the size field of the text it was made from. Most differ from a valid stream in one respect, so
// that no other error can hide the one meant.
std::vector<MalformedStream> MalformedStreams() {
  Bytes example = Compress(Text(" cococo"));
  Bytes extra = example;
  extra.push_back(0);
  Bytes stray = example;
  // Relies on the last byte of `example` ending in padding. A different text could have its last
  // code reach this bit, and the case would then test something else.
  stray.back() |= 1;
  namespace tm = text_model;
  const int sparse_k3 = tm::ContextOf(0, 0);  // n = 0: rank 0 is already sparse
  Bytes incomplete;                           // two values of length 2: half the code unused
  {
    // The two lengths fill 2/4 of the code space. No payload is written, as the lengths themselves
    // are what must be refused.
    Header h;
    h.method = Method::kTable;
    h.lengths['a'] = h.lengths['b'] = 2;
    h.present = 2;
    incomplete.resize(WholeBytes(HeaderBits(h)));
    BitWriter writer(incomplete.data());
    WriteHeader(h, writer);
    writer.Finish();
  }
  // The body has 400 + 400 + 2 = 802 bytes; its case below gives 806, the size field, which is 4
  // more.
  Bytes long_text =
      Compress(Text(std::string(400, 'a') + std::string(400, 'b') + " c"), Methods::kOrder0);
  // A body of 32 bytes, hence the 36 in its cases.
  Bytes grammar_text = Compress(Text(" tra la la, tra la la, tra la la"));
  Bytes grammar_extra = grammar_text;
  grammar_extra.push_back(0);
  // Method 0x18 up to its rule count: an empty body, cursor 1, a check value of 0.
  const std::string kGrammarHead = "00011000 00011 00 00001 0000000000000000 ";
  // The checked methods, each with a check value that does not match. The text " cococo" with
  // two codes swapped (" occoco"): its stream decodes to the stated length, only the check value
  // tells.
  const Bytes cococo = Text(" cococo");
  const std::uint16_t check = CheckOf(cococo);
  // Hides the constant of the same name for the rest of this function: here it is the bits
  // themselves, not their number. It must be changed along with the text of `cococo`.
  const std::string kCheckBits = "0001010110000101";  // 0x1585, of " cococo"
  // The size field is 4 bits wide, 1011, which is 11 for a body of 7 bytes. In the payload 10 is
  // the space, 0 is 'o' and 11 is 'c', so swapping a 'c' with an 'o' changes neither the number of
  // codes nor their total of 11 bits.
  const Bytes swapped = FromBits("00011110 00100011 00001 " + kCheckBits +
                                 " 00000010 10 00000 1110 111 0 10 0 11 11 0 11 0");
  const Bytes stored_checked = StoredChecked(cococo);
  // One bit away from the right value, so it can never match by chance.
  const std::uint16_t wrong = check ^ 0x0100;
  // Seek points: in a grammar stream and an order-0 one of a text of some 16 KB.
  const Bytes long_text_data = LongText(400);
  // The size field as it stands in the frame's first two bytes, high byte first.
  const auto long_size = static_cast<std::uint16_t>(long_text_data[0] << 8 | long_text_data[1]);
  const Bytes seek_grammar = Compress(long_text_data);
  const Bytes seek_order0 = Compress(long_text_data, Methods::kOrder0);
  // A seek point moved by one bit is still in order, so the header reads and the error comes when
  // decoding reaches the place; two points at one place already fail in ReadSeekPoints. In the bit
  // strings a number is its width, then the bits below its leading one: 00010 1 is 3, and 1101
  // 000000000001 is 4096 + 1 = 4097. In the same way 101001 and 40 zeros stand for 2^40.
  std::vector<MalformedStream> cases = {
      {WithSeekPoints(seek_grammar, [](SeekPoints& p) { ++p[0].bit; }), Error::kBadCheck,
       "a seek point a bit off its symbol's code", long_size},
      {WithSeekPoints(seek_order0, [](SeekPoints& p) { ++p[0].bit; }), Error::kBadCheck,
       "a seek point a bit off its byte's code", long_size},
      {WithSeekPoints(seek_grammar, [](SeekPoints& p) { p[0].check ^= 1; }), Error::kBadCheck,
       "a seek point's check value wrong", long_size},
      {WithSeekPoints(seek_order0, [](SeekPoints& p) { p[0].line_start = !p[0].line_start; }),
       Error::kBadCheck, "a seek point wrong about its line start", long_size},
      {WithSeekPoints(seek_grammar, [](SeekPoints& p) { p[1].at = p[0].at; }), Error::kBadHeader,
       "two seek points at one place", long_size},
      {WithSeekPoints(seek_order0, [](SeekPoints& p) { p[0].line = p[1].line + 1; }),
       Error::kBadHeader, "a seek point in a later line than the next", long_size},
      {Bytes(seek_grammar.begin(), seek_grammar.begin() + 12), Error::kTruncated,
       "a stream cut inside its seek points", long_size},
      {FromBits("00111111 00100 011 00001 00000000 00000 00000"), Error::kBadHeader,
       "seek points with a bit offset 0 bits wide"},
      {{0x31, 0x15, 0x85}, Error::kBadHeader, "seek points in a stored stream"},
      {FromBits("00111101 000001"), Error::kBadHeader, "seek points in data that is not a text"},
      {{}, Error::kTruncated, "an empty stream"},
      {{0x20}, Error::kBadVersion, "version 2"},
      {{0x00, 0x00}, Error::kBadVersion, "version 0"},
      {{0x12}, Error::kTruncated, "a grammar header with references cut after its format byte"},
      {{0x1B}, Error::kBadHeader, "method 11 does not exist"},
      {{0x1A}, Error::kBadHeader, "method 10 does not exist"},
      {{0x11, 0x15}, Error::kTruncated, "a checked stored stream cut inside its check value"},
      {{0x1F}, Error::kTruncated, "a checked text header cut after its format byte"},
      {FromBits("00011110 00100011 00001 00010101"), Error::kTruncated,
       "a checked text header cut inside its check value"},
      {swapped, Error::kBadCheck, "two codes of a checked text swapped: the same length"},
      {Flipped(Compress(cococo), 21), Error::kBadCheck, "a bit of a text's check value flipped"},
      {Flipped(stored_checked, 8 * 5), Error::kBadCheck, "a bit of a checked stored text flipped"},
      {Order0ByHand(Method::kTableChecked, cococo, wrong), Error::kBadCheck,
       "a wrong check value with a table"},
      {Order0ByHand(Method::kBuiltInChecked, cococo, wrong), Error::kBadCheck,
       "a wrong check value with the built-in code"},
      {{0x16}, Error::kTruncated, "a text header cut after its format byte"},
      {{0x14}, Error::kTruncated, "a table header cut after its format byte"},
      {FromBits("00010111 00010 1 00001"), Error::kBadHeader, "a size field of 3"},
      {FromBits("00010111 10001 0000000000000000 00001"), Error::kBadHeader,
       "a size field 17 bits wide"},
      {FromBits("00010100 000000 00000000 100" + TokenBits(sparse_k3, tm::kTokenEscape) + "0000"),
       Error::kBadCodeLengths, "an escaped length of 0"},
      {FromBits("00010100 000000 00000000 000000100000100"), Error::kBadCodeLengths,
       "a gap past rank 255"},
      {FromBits("00010100 000000 00000000 0000000001"), Error::kBadCodeLengths,
       "a gap code with too many leading zeros"},
      {FromBits("00010100 000000 11111111"), Error::kTruncated,
       "a count of 256 lengths and nothing after it"},
      {incomplete, Error::kBadCodeLengths, "two lengths of 2: an incomplete code"},
      {Bytes(example.begin(), example.end() - 1), Error::kTruncated, "the payload cut short"},
      {Bytes(long_text.begin(), long_text.end() - 20), Error::kTruncated,
       "a long payload cut short", 806},
      {extra, Error::kLengthMismatch, "a byte after the last code"},
      {stray, Error::kBadStream, "a padding bit set"},
      {FromBits("00010101 101001" + std::string(40, '0') + "1"), Error::kTruncated,
       "2^40 bytes claimed by a built-in code with no payload: refused before allocating"},
      {FromBits("00010100 101001" + std::string(40, '0') + "00000000 100" +
                TokenBits(tm::ContextOf(std::uint64_t{1} << 40, 0), tm::kTokenEscape) + "0001"),
       Error::kTooLarge, "2^40 copies of one value: beyond the default limit"},
      {{0x18}, Error::kTruncated, "a grammar header cut after its format byte"},
      {FromBits(kGrammarHead + "0000 00 0000 0000"), Error::kBadCodeLengths,
       "a grammar's own code with no symbol"},
      {FromBits(kGrammarHead + "0000 00 0000 0001 00000000000100000000000 1"),
       Error::kBadCodeLengths, "a gap past the last base symbol"},
      {FromBits(kGrammarHead + "0000 00 0000 0001 1 00000101001"), Error::kBadCodeLengths,
       "a length of the built-in length plus 20"},
      {FromBits(kGrammarHead + "1101 000000000001"), Error::kBadRules, "4,097 file rules"},
      {Bytes(grammar_text.begin(), grammar_text.end() - 1), Error::kTruncated,
       "a grammar payload cut short", 36},
      {Bytes(grammar_text.begin(), grammar_text.begin() + 7), Error::kTruncated,
       "a grammar stream cut inside its rules", 36},
      {grammar_extra, Error::kLengthMismatch, "a byte after a grammar payload", 36},
  };
  for (const HandCase& c : HandGrammarCases()) {
    // The valid cases have no place in a list of streams to refuse.
    if (c.error == Error::kOk) continue;
    Bytes expansion;
    // WriteByHand also gives the expansion, which is not needed here. c.kit is passed on beside
    // c.error because the two can differ, as in the loop through right symbols only.
    cases.push_back({WriteByHand(c.hand, &expansion), c.error, c.why,
                     static_cast<std::uint16_t>(c.hand.body + kMinSizeField), c.kit});
  }
  return cases;
}

// Writes a header that claims `n` bytes and has no payload after it, so that a tiny stream can
// state any length. `values` must be 1 or 2: it is stored as the count of lengths, and just 'z',
// or 'z' and 'y', get one.
std::vector<std::uint8_t> LengthOnlyStream(std::uint64_t n, int values) {
  Header h;
  h.method = Method::kTable;
  h.length = h.coded = n;
  h.lengths['z'] = 1;
  // Two lengths of 1 use up the whole code; 'z' alone leaves half of it unused.
  if (values == 2) h.lengths['y'] = 1;
  h.present = values;
  std::vector<std::uint8_t> out(WholeBytes(HeaderBits(h)));
  BitWriter writer(out.data());
  writer.Put(0, 0);
  WriteHeader(h, writer);
  writer.Finish();
  return out;
}

}  // namespace huffman
