#include "huffman/grammar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"
#include "huffman/number_codes.h"
#include "huffman/test_streams.h"
#include "huffman/testing/reference_decoder.h"

namespace huffman {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The frame adds six bytes around the body, so 32 characters give 38 bytes and a size field of 36.
// The field has 16 bits, so the body must be short enough for its size plus kMinSizeField to fit.
Bytes Text(const std::string& body) {
  Bytes data(body.size() + kFrameHead + kFrameTail);
  TextFrame frame{static_cast<std::uint16_t>(body.size() + kMinSizeField), 1};
  std::copy(body.begin(), body.end(), data.begin() + kFrameHead);
  WriteFrame(frame, data.data());
  return data;
}

// EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function that
// returns a value; a file that cannot be read is reported by name and gives empty data.
Bytes ReadCorpus(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/bench/corpus/" + name, std::ios::binary);
  Bytes data((std::istreambuf_iterator<char>(in)), {});
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

// Writes exactly as many digits as the code has bits, highest first, so leading zeros stay: symbol
// 32 has code 0 in 6 bits and gives "000000".
std::string CodeOf(std::uint32_t id) {
  const Grammar& g = TheBuiltInGrammar();
  std::vector<std::uint16_t> codes(g.lengths().size());
  AssignCanonical(g.lengths(), codes);
  std::string s;
  for (int b = g.lengths()[id] - 1; b >= 0; --b) s += (codes[id] >> b) & 1 ? '1' : '0';
  return s;
}

std::string ExpansionOf(std::uint32_t id) {
  std::span<const std::uint8_t> e = TheBuiltInGrammar().Expansion(id);
  return std::string(e.begin(), e.end());
}

// The worked example of docs/format.md, field by field.
TEST(Grammar, WorkedExampleOfTheFormatDocument) {
  const Bytes input = Text(" tra la la, tra la la, tra la la");
  ASSERT_EQ(input.size(), 38u);
  EXPECT_EQ(CheckOf(input), 0xC62B);
  // The numbers below are tied to the built-in constants: another grammar would change the
  // expansions, the codes and the stream that Compress gives.
  const Grammar& g = TheBuiltInGrammar();
  ASSERT_EQ(g.escape(), 1856u);
  EXPECT_EQ(g.lengths()[g.escape()], 9);
  EXPECT_EQ(ExpansionOf(297), "tr");
  EXPECT_EQ(ExpansionOf(519), "la");
  EXPECT_EQ(ExpansionOf(701), "a la ");
  EXPECT_EQ(ExpansionOf(267), ", ");
  EXPECT_EQ(CodeOf(32), "000000");
  EXPECT_EQ(CodeOf(267), "01000000");
  EXPECT_EQ(CodeOf(g.escape()), "011111011");

  // Rule 0 is "a la " + "la", and rule 1 is "tr" + rule 0, so rule 1 gives "tra la la". In the
  // rule table 1856 means file rule 0, though the same number is the escape in the code. In the
  // payload a file rule is the escape and then its number, one bit here as there are two rules.
  const Bytes expected = FromBits(
      "00011001"                 // version 1, grammar with the built-in code
      "00110 00100"              // size field 36
      "00001"                    // cursor 1
      "1100011000101011"         // check value
      "0010 0"                   // two file rules
      "01010111101 01000000111"  // rule 0: 701, 519
      "00100101001 11101000000"  // rule 1: 297, 1856 (rule 0)
      "000000"                   // " "
      "011111011 1 01000000"     // rule 1, ", "
      "011111011 1 01000000"     // rule 1, ", "
      "011111011 1");            // rule 1
  // The fields take 140 bits, so the 18th byte ends in four zero bits of padding; EndOfStream
  // refuses padding that is not zero.
  EXPECT_EQ(expected, (Bytes{0x19, 0x31, 0x03, 0x8C, 0x56, 0x45, 0x7A, 0x81, 0xC9, 0x4F, 0x40, 0x01,
                             0xF7, 0x40, 0x7D, 0xD0, 0x1F, 0x70}));
  EXPECT_EQ(Compress(input), expected);
  Bytes back(input.size());
  EXPECT_EQ(ReferenceDecoder(expected).Decode(back), 38);
  EXPECT_EQ(back, input);
}

// The viewer keeps a reference to `grammar`, so an Opened must outlive the viewers made from it.
// The empty span only gives the reader a value until Open replaces it.
struct Opened {
  Header header;
  GrammarHeader grammar;
  BitReader reader{std::span<const std::uint8_t>()};
};

Opened Open(const Bytes& stream) {
  Opened o;
  o.reader = BitReader(stream);
  EXPECT_EQ(ReadHeader(stream, o.reader, &o.header), Error::kOk);
  EXPECT_TRUE(IsGrammar(o.header.method));
  EXPECT_EQ(ReadGrammarHeader(o.reader, o.header.method, &o.grammar), Error::kOk);
  return o;
}

// A code of the stream's own lists at most kMaxListedBaseSymbols base symbols, for a viewer
// opens the text by reading them: a long text that would use more (fr_tar_man uses 855) spells
// out its rarest built-in rules, and still decodes to itself.
TEST(Grammar, ACodeOfTheStreamsOwnListsFewEnoughSymbolsToOpenQuickly) {
  const Bytes input = ReadCorpus("fr_tar_man.bin");
  const Bytes stream = Compress(input);
  Opened o = Open(stream);
  ASSERT_TRUE(o.grammar.table);
  // Besides the base symbols, the code holds the file rules and a reference's code.
  const std::size_t listed =
      o.grammar.canonical.size() - o.grammar.rule_count - (o.grammar.references ? 1 : 0);
  EXPECT_LE(listed, kMaxListedBaseSymbols);
  EXPECT_GT(listed, kMaxListedBaseSymbols - 50) << "the text no longer needs the bound";
  Bytes output;
  ASSERT_EQ(Decompress(stream, &output), Error::kOk);
  EXPECT_EQ(output, input);
}

// The viewer saves a mark between any two bytes and, resumed there, goes on with the very bytes
// that followed; a mark stays within its 55 bytes, 61 with references (inside one it holds both
// places).
TEST(Grammar, MarksResumeWhereTheyWereSaved) {
  const Bytes inputs[] = {
      Text(" tra la la, tra la la, tra la la"),
      ReadCorpus("en_gpl2_notice.bin"),
      ReadCorpus("fr_cp_man.bin"),
      ReadCorpus("en_gpl3_license.bin"),
      ReadCorpus("en_coreutils_readme.bin"),  // references, the built-in code
      ReadCorpus("fr_faq_chapitre3.bin"),     // references, a table, seek points
  };
  for (const Bytes& input : inputs) {
    const Bytes stream = Compress(input);
    Opened o = Open(stream);
    const std::size_t n = o.header.coded;
    GrammarViewer viewer(stream, o.grammar, o.reader, o.header.frame);
    std::vector<GrammarViewer::Mark> marks;
    Bytes body;
    int deepest = 0;
    std::size_t inside = 0;  // marks inside a reference
    for (std::size_t i = 0; i < n; ++i) {
      const GrammarViewer::Mark here = viewer.Save();
      if (i % 97 == 0 || (here.left != 0 && inside++ % 7 == 0)) marks.push_back(here);
      deepest = std::max(deepest, here.height);
      std::uint8_t byte = 0;
      ASSERT_EQ(viewer.Next(&byte), Error::kOk) << i;
      body.push_back(byte);
    }
    EXPECT_EQ(viewer.Finish(), Error::kOk);
    ASSERT_TRUE(std::equal(body.begin(), body.end(), input.begin() + kFrameHead));
    EXPECT_LE(4 + 2 + 1 + 2 * deepest, 55);
    EXPECT_EQ(inside != 0, o.grammar.references);
    for (const GrammarViewer::Mark& mark : marks) {
      GrammarViewer again(stream, o.grammar, o.reader, o.header.frame);
      again.Resume(mark);
      for (std::size_t i = mark.done; i < n; ++i) {
        std::uint8_t byte = 0;
        ASSERT_EQ(again.Next(&byte), Error::kOk);
        ASSERT_EQ(byte, body[i]) << "resumed at " << mark.done << ", byte " << i;
      }
      EXPECT_EQ(again.Finish(), Error::kOk);
    }
  }
}

// Every hand-written grammar stream, hostile or at a bound: our decoder and the reference
// decoder give its expansion, or both refuse it.
TEST(Grammar, RefusesHostileRuleTablesAndPayloads) {
  for (const HandCase& c : HandGrammarCases()) {
    Bytes expansion;
    const Bytes stream = WriteByHand(c.hand, &expansion);
    Bytes out;
    EXPECT_EQ(ErrorName(Decompress(stream, &out)), std::string(ErrorName(c.error))) << c.why;
    Bytes reference(70000);
    long long got = ReferenceDecoder(stream).Decode(reference);
    if (c.error == Error::kOk) {
      EXPECT_EQ(out, expansion) << c.why;
      ASSERT_EQ(got, static_cast<long long>(expansion.size())) << c.why;
      EXPECT_TRUE(std::equal(expansion.begin(), expansion.end(), reference.begin())) << c.why;
    } else {
      EXPECT_EQ(got, -1) << c.why;
      EXPECT_TRUE(out.empty()) << c.why;
    }
  }
}

// Every proper prefix of a grammar stream is refused, by ours and by the reference.
TEST(Grammar, EveryPrefixIsRefused) {
  for (const Bytes& input :
       {Text(" tra la la, tra la la, tra la la"), ReadCorpus("fr_ls_man.bin")}) {
    const Bytes stream = Compress(input);
    // The low four bits of the first byte are the method. Without this check a change in what
    // Compress chooses would leave the test running on another kind of stream.
    ASSERT_TRUE(IsGrammar(static_cast<Method>(stream[0] & 0xF)));
    // Starts with the empty stream and stops one byte short of the whole, which is valid.
    for (std::size_t size = 0; size < stream.size(); ++size) {
      Bytes prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
      Bytes out;
      Bytes reference(input.size());
      EXPECT_NE(Decompress(prefix, &out), Error::kOk) << size;
      EXPECT_EQ(ReferenceDecoder(prefix).Decode(reference), -1) << size;
    }
  }
}

// Replaces each rule by its left and then its right symbol until only input symbols remain. The
// recursion ends only if rules refer to lower numbers. A barrier is copied before the look-up,
// since it is no index into the rules.
std::vector<std::uint32_t> Expand(const RePairResult& result, std::span<const std::uint32_t> seq,
                                  std::uint32_t first_id) {
  std::vector<std::uint32_t> out;
  // A lambda has no name for itself inside its own body, so it is passed in as `self`.
  auto put = [&](auto& self, std::uint32_t x) -> void {
    if (x < first_id || x == kBarrier) {
      out.push_back(x);
      return;
    }
    self(self, result.rules[x - first_id].left);
    self(self, result.rules[x - first_id].right);
  };
  for (std::uint32_t x : seq) put(put, x);
  return out;
}

// Every symbol whose bytes start at a place, shortest first: through labels (chains of one
// child), cut by the end of the text or by a byte that differs inside a label.
TEST(ExpansionTrie, FindsEverySymbolThatStartsAtAPlace) {
  const std::string words[] = {"ab", "abcd", "abcdef", "abx", "ab", "b"};
  std::vector<ExpansionTrie::Entry> entries;
  for (std::uint32_t id = 0; id < std::size(words); ++id) {
    // Numbers are places in `words` plus one, so "b" is 6 and the second "ab" would be 5, which no
    // case expects. The spans point into `words`.
    entries.push_back({id + 1, std::span(reinterpret_cast<const std::uint8_t*>(words[id].data()),
                                         words[id].size())});
  }
  const ExpansionTrie trie(entries);
  using Found = std::vector<std::pair<std::uint32_t, std::size_t>>;
  struct Case {
    std::string text;
    std::size_t at;
    Found found;
  };
  // Below 'a' the label "b" ends at symbol 1, and its children are 'c' and 'x'. The node of 'c'
  // has the label "d" and ends at symbol 2; its child 'e' has the label "f". So "abc" stops where
  // "d" is needed, and "abcdez" stops at 'z' against "f".
  const Case cases[] = {
      {"abcdefg", 0, {{1, 2}, {2, 4}, {3, 6}}},  // of the two "ab", the first
      {"abxy", 0, {{1, 2}, {4, 3}}},
      {"abc", 0, {{1, 2}}},   // the text ends inside a label
      {"abce", 0, {{1, 2}}},  // a byte differs inside one
      {"abcdez", 0, {{1, 2}, {2, 4}}},
      {"xab", 1, {{1, 2}}},
      {"ab", 1, {{6, 1}}},
      {"zab", 0, {}},
  };
  for (const Case& c : cases) {
    Found found;
    // The size passed to the callback counts from `at`, not from the start of the text: "xab" at 1
    // gives 2.
    trie.Match(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()), c.at,
               [&](std::uint32_t id, std::size_t size) {
                 found.push_back({id, size});
               });
    EXPECT_EQ(found, c.found) << c.text << " at " << c.at;
  }
}

// With a stream's own rules and costs, the parse takes a rule where it costs fewer bits and
// leaves it where it costs more; either way the symbols give the body back.
TEST(Grammar, ParsesWithTheRulesAndCostsItIsGiven) {
  const Grammar& g = TheBuiltInGrammar();
  const std::string phrase = "qzjxvk";  // no built-in rule spans it
  const std::string text = phrase + " and " + phrase + ", " + phrase;
  const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(phrase.data()),
                                            phrase.size());
  // The first number after the base symbols, which is also the escape's number in lengths().
  const std::uint32_t rule = g.base();
  const ExpansionTrie own({{rule, bytes}});
  const Grammar::Matches matches = g.Find(body);
  for (std::uint8_t rule_cost : {1, 200}) {
    // The escape's length is left out so that the rule's cost lands at index g.base(), the place
    // of its number.
    std::vector<std::uint8_t> cost(g.lengths().begin(), g.lengths().end() - 1);
    cost.push_back(rule_cost);
    const std::vector<std::uint32_t> sequence = g.Parse(body, cost, matches, own);
    std::string back;
    std::size_t uses = 0;
    // At 1 bit the rule beats any split of the phrase into several symbols, so all three places
    // use it. At 200 it loses: even six codes of 15 bits come to 90.
    for (std::uint32_t s : sequence) {
      if (s == rule) {
        back += phrase;
        ++uses;
      } else {
        std::span<const std::uint8_t> e = g.Expansion(s);
        back.append(e.begin(), e.end());
      }
    }
    EXPECT_EQ(back, text) << "rule cost " << int{rule_cost};
    EXPECT_EQ(uses, rule_cost == 1 ? 3u : 0u) << "rule cost " << int{rule_cost};
  }
  // The short form must agree with the long one given the same lengths and no further symbols; the
  // escape's entry at the end is then never used.
  EXPECT_EQ(g.Parse(body), g.Parse(body, g.lengths(), matches, ExpansionTrie()));
}

TEST(RePair, RulesAndCutsGiveTheInputBack) {
  struct Case {
    const char* why;
    std::string input;
    int max_depth;
    std::size_t max_rules;
    // 0 stands for a text whose exact length is not fixed; it must then shrink below a tenth of
    // the input.
    std::size_t final_length;  // of the sequence once no pair is seen twice
  };
  std::string text;
  for (int i = 0; i < 40; ++i) text += "the cat and the hat, " + std::to_string(i % 7) + "; ";
  // Sixteen symbols of "ab" repeated shrink to 8, 4 and 2 with three rules; a bound of two rules,
  // or of depth 2, stops at 4. Five 'a' become two pairs and a single 'a', and the pair of pairs
  // occurs only once, so 3 remain. The barrier counts as a symbol of the sequence: rule, barrier,
  // rule.
  const Case cases[] = {
      {"a run becomes pairs of pairs", "aaaaaaaa", 255, 100, 2},
      {"an odd run keeps its last symbol", "aaaaa", 255, 100, 3},
      {"alternation", "abababababababab", 255, 100, 2},
      {"the depth bound stops the pairing", "abababababababab", 2, 100, 4},
      {"the rule bound stops it", "abababababababab", 255, 2, 4},
      {"a text", text, 255, 1000, 0},
      {"a barrier never pairs", std::string("ab") + '\xFF' + "ab", 255, 100, 3},
  };
  const std::uint32_t cuts[] = {8, 4, 3};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> input;
    for (char ch : c.input) {
      // The cast to an unsigned byte keeps a negative char from turning into a huge symbol number.
      input.push_back(ch == '\xFF' ? kBarrier : static_cast<std::uint8_t>(ch));
    }
    RePairOptions options;
    options.max_depth = c.max_depth;
    options.max_rules = c.max_rules;
    options.cuts = cuts;
    RePairResult result = RePair(input, options);
    EXPECT_LE(result.rules.size(), c.max_rules) << c.why;
    ASSERT_FALSE(result.cuts.empty()) << c.why;
    for (const RePairCut& cut : result.cuts) {
      // Each cut is expanded with the full list of rules, so rules made after a cut must not
      // change the numbers it uses.
      EXPECT_EQ(Expand(result, cut.sequence, 256), input) << c.why << ", cut at " << cut.rules;
    }
    // Bytes have depth 0. Rules are walked in order, and the two assertions make sure that both
    // depths were filled in before they are read.
    std::vector<int> depth(256 + result.rules.size(), 0);
    for (std::size_t k = 0; k < result.rules.size(); ++k) {
      const Pair& p = result.rules[k];
      ASSERT_LT(p.left, 256 + k) << c.why;
      ASSERT_LT(p.right, 256 + k) << c.why;
      depth[256 + k] = StackDepth(depth[p.left], depth[p.right]);
      EXPECT_LE(depth[256 + k], c.max_depth) << c.why;
    }
    if (c.final_length != 0) {
      // The last cut is taken as the finished sequence.
      EXPECT_EQ(result.cuts.back().sequence.size(), c.final_length) << c.why;
    } else {
      EXPECT_LT(result.cuts.back().sequence.size(), input.size() / 10) << c.why;
    }
  }
}

}  // namespace
}  // namespace huffman
