// The grammar methods of the format: a text's body as a sequence of symbols, each a byte or a
// rule (a pair of symbols), coded with canonical Huffman. A built-in grammar of rules common to
// calculator texts serves every text; a text's own rules go on top of it.
#ifndef QUORVEL_HUFFMAN_GRAMMAR_H_
#define QUORVEL_HUFFMAN_GRAMMAR_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "huffman/bit_io.h"
#include "huffman/check.h"
#include "huffman/code_lengths.h"
#include "huffman/errors.h"
#include "huffman/format.h"
#include "huffman/repair.h"

namespace huffman {

/// Bytes that the decoder may write past the body, and that follow the constants' expansions.
inline constexpr std::size_t kGrammarSlack = 32;

/// The most rules a stream may have of its own.
inline constexpr std::uint32_t kMaxFileRules = 4096;
/// The deepest stack any symbol's expansion may need.
inline constexpr int kMaxStackDepth = 24;
/// The most base symbols the compressor gives a code of a stream's own (method 0x18). A viewer
/// reads each of them when it opens the text, about 0.1 ms apiece on a calculator at 10 MHz: with
/// this many a text of 64 KB opens in some 115 ms, which leaves a screen of 14 rows of 40 within
/// 150 ms. Spelling out the rarest built-in rules to stay within it costs a long text under 1 %.
inline constexpr std::size_t kMaxListedBaseSymbols = 750;

/// A trie of symbols' expansions, to find every symbol whose expansion starts at a place of a
/// text.
class ExpansionTrie {
 public:
  /// One symbol and its bytes (not empty); of symbols with the same bytes the first is kept.
  struct Entry {
    std::uint32_t id;
    std::span<const std::uint8_t> bytes;
  };
  explicit ExpansionTrie(std::vector<Entry> entries = {});

  /// Calls found(id, size) for each symbol whose expansion is text[at..at + size), shortest
  /// first. @pre at < text.size().
  template <typename Found>
  void Match(std::span<const std::uint8_t> text, std::size_t at, Found&& found) const {
    std::uint32_t node = root_[text[at]];
    std::size_t k = at + 1;
    while (node != 0) {
      const Node& n = nodes_[node];
      // The bytes of a chain of nodes with one child each, where no symbol ends, are one label.
      if (n.label_size > text.size() - k) return;
      for (std::uint32_t b = 0; b < n.label_size; ++b) {
        if (text[k + b] != labels_[n.label + b]) return;
      }
      k += n.label_size;
      if (n.symbol >= 0) found(static_cast<std::uint32_t>(n.symbol), k - at);
      if (k == text.size() || n.children == 0) return;
      // The children's bytes are side by side: a few are looked at one by one.
      const std::uint8_t* const first = bytes_.data() + n.first_child;
      const std::uint8_t* child = first;
      if (n.children <= kFewChildren) {
        while (child != first + n.children && *child != text[k]) ++child;
        if (child == first + n.children) return;
      } else {
        child = static_cast<const std::uint8_t*>(std::memchr(first, text[k], n.children));
        if (child == nullptr) return;
      }
      node = static_cast<std::uint32_t>(child - bytes_.data());
      ++k;
    }
  }

 private:
  static constexpr std::uint32_t kFewChildren = 8;
  // Node 0 is the root; each node's children are contiguous and sorted by byte. A node stands
  // for its byte (in bytes_, by node) and the bytes of its label after it.
  struct Node {
    std::uint32_t first_child = 0;
    std::uint32_t label = 0;  // in labels_
    std::uint32_t label_size = 0;
    std::uint32_t children = 0;
    std::int32_t symbol = -1;  // the symbol whose expansion ends here
  };
  std::vector<Node> nodes_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> labels_;
  std::array<std::uint32_t, 256> root_{};  // the root's child for each byte, 0 for none
};

/// A grammar of rules and a complete canonical code over its base symbols (the bytes and its
/// rules) and an escape. The built-in one is TheBuiltInGrammar(); the trainer makes others.
class Grammar {
 public:
  /// @pre `rules` refer to bytes and rules of `rules` without a cycle, within kMaxStackDepth;
  /// `lengths` (256 + rules.size() + 1 of them, the escape last) form a complete code.
  Grammar(std::span<const Pair> rules, std::span<const std::uint8_t> lengths);

  /// Number of base symbols: 256 + the number of rules.
  std::uint32_t base() const { return static_cast<std::uint32_t>(lengths_.size()) - 1; }
  std::uint32_t escape() const { return base(); }
  std::span<const Pair> rules() const { return rules_; }
  /// Code lengths by number, the escape last.
  std::span<const std::uint8_t> lengths() const { return lengths_; }
  /// The base symbols in built-in order: by (length, number).
  std::span<const std::uint16_t> order() const { return order_; }
  /// Position of each base symbol in order().
  std::span<const std::uint16_t> position() const { return position_; }
  /// Stack depth of each base symbol.
  std::span<const std::uint8_t> depth() const { return depth_; }
  /// The bytes of base symbol `id`.
  std::span<const std::uint8_t> Expansion(std::uint32_t id) const {
    return {text_.data() + start_[id], start_[id + 1] - start_[id]};
  }
  /// Every base symbol's expansion, one after the other, and where each starts (base() + 1
  /// entries, the end last); kGrammarSlack bytes follow the last.
  const std::uint8_t* text() const { return text_.data(); }
  const std::uint32_t* starts() const { return start_.data(); }
  /// The longest expansion of a base symbol.
  std::uint32_t longest() const { return longest_; }

  /// The rules whose expansions start at each place of a text: found once, parsed many times.
  struct Matches {
    struct Match {
      std::uint32_t id;
      std::uint32_t size;
    };
    std::vector<std::uint32_t> start;  ///< text size + 1: where each place's matches begin
    std::vector<Match> found;
  };
  /// Every rule that starts at each place of `body`, for Parse.
  Matches Find(std::span<const std::uint8_t> body) const;

  /// The sequence of base symbols that codes `body` in the fewest bits of this code.
  std::vector<std::uint32_t> Parse(std::span<const std::uint8_t> body) const;
  /// The same with other costs: `cost` in bits by symbol number (the base symbols', then those of
  /// `more`, symbols of a stream's own made of base symbols); `matches` are Find(body)'s.
  std::vector<std::uint32_t> Parse(std::span<const std::uint8_t> body,
                                   std::span<const std::uint8_t> cost, const Matches& matches,
                                   const ExpansionTrie& more) const;

 private:
  std::vector<Pair> rules_;
  std::vector<std::uint8_t> lengths_;
  std::vector<std::uint16_t> order_, position_;
  std::vector<std::uint8_t> depth_;
  std::vector<std::uint8_t> text_;    // every base symbol's expansion, one after the other
  std::vector<std::uint32_t> start_;  // where each one starts in text_, and the end
  std::uint32_t longest_ = 1;
  ExpansionTrie trie_;  // of the rules
};

/// The grammar of the format's built-in constants.
const Grammar& TheBuiltInGrammar();

/// Bytes of constants a viewer keeps for the grammar methods (docs/format.md): the built-in
/// rules packed in 2 x bit_width(base - 1) bits each, the bytes in built-in order, the counts of
/// bytes and of rules per length, the escape's length.
std::size_t BuiltInConstantBytes();

/// A reference of a grammar sequence: the symbols that code body[from, from + size) again, taken
/// from the place earlier in the sequence where they code it (their first starts at `from`, the
/// last ends at from + size, and none of them is itself a reference).
struct GrammarReference {
  std::uint32_t from = 0;
  std::uint32_t size = 0;
};
/// A reference's place in a sequence.
inline constexpr std::uint32_t kReferenceSymbol = 0xFFFFFFFE;
/// The count of a reference's symbols, less one, is an Exp-Golomb code of this order.
inline constexpr int kReferenceCountOrder = 2;

/// A grammar stream for one text, planned to the bit.
struct GrammarPlan {
  bool table = false;      ///< method 0x18 (else 0x19)
  std::uint64_t bits = 0;  ///< the whole stream, format byte included
  TextFrame frame;
  std::vector<Pair> rules;  ///< the file rules, numbered as written
  std::vector<std::uint32_t> sequence;
  std::vector<std::uint8_t> lengths;  ///< 0x18: code length by symbol number
  int gap_order = 0;                  ///< 0x18: G
  int shift = 0;                      ///< 0x18: T
  std::uint16_t check = 0;            ///< of the whole decoded data (check.h); the caller's to fill
  SeekPoints seek;                    ///< AddSeekPoints's
  /// One for each kReferenceSymbol of the sequence, in order; with any, `lengths` has one more
  /// entry for the code of a reference (0x18).
  std::vector<GrammarReference> references;
};

/// The bits of a sequence's codes, `length` by symbol number (base + rules), `reference` those
/// of a reference's code, each reference's fields counted; `size` of each symbol's expansion.
/// `starts` and `bits`, when given, get each item's body offset and payload bit.
std::uint64_t SequenceBits(std::span<const std::uint32_t> sequence,
                           std::span<const GrammarReference> references,
                           std::span<const std::uint8_t> length, std::uint64_t reference,
                           std::span<const std::uint32_t> size,
                           std::vector<std::uint32_t>* starts = nullptr,
                           std::vector<std::uint32_t>* bits = nullptr);
/// Bits of a rule's index after the escape of method 0x19 with references: one value more, R
/// for a reference.
inline int ReferenceIndexBits(std::uint32_t rules) {
  return rules == 0 ? 0 : static_cast<int>(std::bit_width(rules));
}

/// The smallest grammar stream for a text of `frame` and `body`. With `grammar` the trainer
/// measures grammars of its own; the format's is TheBuiltInGrammar().
/// The shortest repeats that the compressor weighs as references, one plan each: bodies of
/// kEveryRepeatMinimumBelow bytes or more only the first, which keeps its speed on long texts.
inline constexpr std::uint32_t kRepeatMinimums[] = {32, 24};
inline constexpr std::size_t kEveryRepeatMinimumBelow = 10 * 1024;

/// With `repeat_minimums`, repeats of at least one of those many bytes may be coded as
/// references to an earlier place, each minimum planned apart; the plan has none when they do
/// not pay.
GrammarPlan PlanGrammar(const TextFrame& frame, std::span<const std::uint8_t> body,
                        const Grammar& grammar,
                        std::span<const std::uint32_t> repeat_minimums = {});

/// Gives a plan for a long body the seek points of its sequence, and counts their bits.
void AddSeekPoints(std::span<const std::uint8_t> body, GrammarPlan* plan);

/// Writes the stream of `plan` with the built-in grammar.
void WriteGrammar(const GrammarPlan& plan, BitWriter& writer);

/// What a grammar stream holds after its frame: the rules and the code, read and checked.
struct GrammarHeader {
  bool table = false;
  bool references = false;  ///< methods 0x12 and 0x13
  /// The number a reference decodes to: K, after every symbol (0x13: the escape with index R).
  std::uint32_t reference = 0;
  /// The bits of a reference's code: 0x12, its code length; 0x13, the escape's and the index's.
  int reference_bits = 0;
  std::uint16_t check = 0;
  std::uint32_t rule_count = 0;  ///< R
  int width = 8;                 ///< W
  std::vector<Pair> rules;
  /// The code over the symbols that have one: their numbers in canonical order (for 0x19, the
  /// built-in code's, the escape included), and how many have each length.
  std::vector<std::uint16_t> canonical;
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  /// Stack depth and expansion length of each file rule.
  std::vector<std::uint8_t> depth;
  std::vector<std::uint32_t> size;
  /// The file rules, each after the file rules it uses.
  std::vector<std::uint32_t> order;
  /// The longest expansion of any symbol.
  std::uint64_t longest = 1;
};

/// The viewer's RAM for a stream (docs/format.md): 2 bytes for each base symbol of a stream's
/// own code, and what every stream needs: three tables of a 16-bit word per code length (the
/// counts of base symbols and of file rules, the first file rule of each length), the stack of
/// 16-bit symbols and its height, and the decoder's position and fields.
inline constexpr std::size_t kViewerCountBytes = 3 * (kMaxCodeLength + 1) * 2;
inline constexpr std::size_t kViewerStackBytes = 2 * kMaxStackDepth + 1;
inline constexpr std::size_t kViewerStateBytes = 16;
/// With references: the bit to come back to after one, and the count of its symbols still to come.
inline constexpr std::size_t kViewerReferenceBytes = 6;
inline constexpr std::size_t kViewerRamFixed =
    kViewerCountBytes + kViewerStackBytes + kViewerStateBytes;
std::size_t ViewerRam(const GrammarHeader& header);
/// The most ViewerRam() can be for any stream the format allows.
std::size_t ViewerRamBound();

/// Reads what follows the frame of a grammar stream of `method`, up to the payload, and checks
/// the rules and the code.
Error ReadGrammarHeader(BitReader& reader, Method method, GrammarHeader* header);

/// Decodes the payload into out[0..body); `out` has room for kGrammarSlack bytes more. With
/// `seek`, each seek point is checked as decoding reaches it: a symbol of the sequence must
/// start there (kBadCheck).
Error DecodeGrammarPayload(const GrammarHeader& header, BitReader& reader, std::uint8_t* out,
                           std::size_t body, SeekPointCheck* seek = nullptr);

/// The viewer's decoder: one byte at a time, with the stack of pending symbols, in the memory
/// of docs/format.md. Its state between two bytes is a Mark.
class GrammarViewer {
 public:
  /// Starts at the payload, the reader's position. @pre `header` was read from `stream` and
  /// outlives this object.
  GrammarViewer(std::span<const std::uint8_t> stream, const GrammarHeader& header,
                const BitReader& reader, const TextFrame& frame);
  /// The next byte of the body. @pre fewer than `body` bytes were given.
  Error Next(std::uint8_t* byte);
  /// After the last byte: kOk when the stack is empty, the stream ends as it must and the
  /// check value matches.
  Error Finish();

  /// Where the decoder is: 4 + 2 + 1 + 2 x height bytes in the viewer. StreamDecoder reads
  /// straight through and takes no marks; they stay here, in the host's model of the
  /// calculator's decoder, because a mark is part of what that decoder must offer (the viewer
  /// scrolls back with them, docs/format.md) and must be shown to hold all of its state: a
  /// change that leaves state outside the mark fails on the host, beside the other decoders,
  /// and not only in the kit's 68000 tests. Moving them to the test oracle would need an
  /// oracle that decodes byte by byte as this class does: a second copy of it.
  struct Mark {
    std::uint64_t bit = 0;   ///< of the next code
    std::uint64_t done = 0;  ///< bytes of the body given
    int height = 0;
    std::array<std::uint16_t, kMaxStackDepth> stack{};
    /// Inside a reference: the bit after its fields, and its symbols still to decode (4 + 2
    /// bytes in the viewer).
    std::uint64_t back = 0;
    std::uint32_t left = 0;
    Check check;  ///< 2 bytes more for a viewer that verifies the check value
  };
  Mark Save() const;
  void Resume(const Mark& mark);

 private:
  Error DecodeSymbol(std::uint32_t* id);
  // Inside a reference: the next symbol it takes. Take: enters the reference whose code began
  // at payload bit `here`.
  Error DecodeTaken(std::uint32_t* id);
  Error Take(std::uint64_t here);
  std::span<const std::uint8_t> stream_;
  const GrammarHeader& header_;
  BitReader reader_;
  TextFrame frame_;
  Check check_;
  std::uint64_t done_ = 0;
  int height_ = 0;
  std::array<std::uint16_t, kMaxStackDepth> stack_{};
  std::uint64_t payload_ = 0;  // the bit of the first code
  std::uint64_t back_ = 0;
  std::uint32_t left_ = 0;
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_GRAMMAR_H_
