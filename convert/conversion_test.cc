/*
 * Runs whole conversions in memory and checks both the reason each step gives and the bytes it
 * leaves. The helpers Compress and Restore chain the steps the way a caller must, stopping at the
 * first refusal. The same small text serves as plain file, as our compressed file and as the
 * source of the plan, so results can be compared byte for byte.
 */
#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/test_texts.h"
#include "huffman/huffman.h"
#include "textfile/compressed.h"
#include "textfile/text_file.h"

namespace convert {
namespace {

using textfile::BuildCompressedFile;
using textfile::BuildUncompressedFile;
using textfile::kMaxCompressedLength;

using test_texts::kHeader;
using test_texts::kVariableData;
using test_texts::V;

// Shared by the tests as a whole, valid, uncompressed file; plans made from it hold views into it,
// which stay valid because it lives as long as the program.
const V kPlain = BuildUncompressedFile(kHeader, kVariableData);
const V kZlib = {0x78, 0x9C, 0x01, 0x02};  // another compressor's stream

// The original-size field 00 0A repeats the size field of kVariableData: 10 bytes follow it, 12 in
// all.
V Ours() { return BuildCompressedFile(kHeader, {0x00, 0x0A}, huffman::Compress(kVariableData)); }

// What the web page does with a file, as quorvel and unquorvel do it.
Outcome Compress(const V& file, V* made) {
  textfile::TextLayout layout;
  CompressionPlan plan;
  Outcome step = LayOutText(file, &layout);
  // Each step runs only if the one before succeeded, since it reads what that step filled in; the
  // first refusal is what the caller gets.
  if (step.ok()) step = PlanCompression(file, layout, &plan);
  if (step.ok()) step = FinishCompression(plan, huffman::Compress(plan.variable_data), made);
  return step;
}
Outcome Restore(const V& file, Restoration* restored) {
  textfile::TextLayout layout;
  Outcome step = LayOutText(file, &layout);
  if (step.ok()) step = RestoreFile(file, layout, restored);
  return step;
}

TEST(Conversion, EachProgramTakesOnlyWhatItCanTurnBack) {
  // Without its last byte the file has lost half of its checksum.
  V cut = Ours();
  cut.pop_back();
  V too_large = kPlain;
  // Padded with zeros to 1048577 bytes, one more than the limit, which is the number the refusal
  // must quote.
  too_large.resize(kMaxTextFileLength + 1);
  struct Case {
    const char* why;
    V file;
    Reason compress, restore;
    const char* detail;  // in the restore's refusal, when not empty
  } cases[] = {
      {"a plain text", kPlain, Reason::kDone, Reason::kNotCompressed, "not compressed by quorvel"},
      {"our compressed text", Ours(), Reason::kAlreadyCompressed, Reason::kDone, ""},
      // Not ours to restore: to quorvel, a text like any other.
      {"another compressor's", BuildCompressedFile(kHeader, {0x00, 0x0A}, kZlib), Reason::kDone,
       Reason::kNotCompressed, "not compressed by quorvel"},
      {"cut short", cut, Reason::kBadLayout, Reason::kBadLayout, ""},
      {"larger than a text file", too_large, Reason::kTooLarge, Reason::kTooLarge, "1048577"},
  };
  for (const Case& c : cases) {
    V made;
    Restoration restored;
    EXPECT_EQ(Compress(c.file, &made).reason, c.compress) << c.why;
    // A refused compression must leave no file at all, not a partial one.
    EXPECT_EQ(made.empty(), c.compress != Reason::kDone) << c.why;
    const Outcome restore = Restore(c.file, &restored);
    EXPECT_EQ(restore.reason, c.restore) << c.why;
    // Searching for an empty detail succeeds at position 0, so those rows accept any text here.
    EXPECT_NE(restore.detail.find(c.detail), std::string::npos) << c.why << ": " << restore.detail;
    EXPECT_EQ(restored.file.empty(), c.restore != Reason::kDone) << c.why;
  }
}

TEST(Conversion, RestoresWhatItCompressedByteForByte) {
  // A size field of 0x0C for the 12 bytes after it, with an E0 inside the text that must not be
  // taken for the end.
  const V longer = BuildUncompressedFile(
      kHeader, V{0x00, 0x0C, 0x00, 0x01, ' ', 'a', 0xE0, 'b', 0x0D, ' ', 'c', 'd', 0x00, 0xE0});
  for (const V& original : {kPlain, longer}) {
    V made;
    Restoration restored;
    ASSERT_TRUE(Compress(original, &made).ok());
    ASSERT_TRUE(Restore(made, &restored).ok());
    EXPECT_EQ(restored.file, original);
    EXPECT_TRUE(restored.checked);
  }
  // An older quorvel's stored stream, with no check value: restored, but said to be unchecked.
  V unchecked = {0x10};
  // After the format byte 0x10 the variable data follows unchanged, with nothing to verify it
  // against.
  unchecked.insert(unchecked.end(), kVariableData.begin(), kVariableData.end());
  Restoration restored;
  ASSERT_TRUE(Restore(BuildCompressedFile(kHeader, {0x00, 0x0A}, unchecked), &restored).ok());
  EXPECT_EQ(restored.file, kPlain);
  EXPECT_FALSE(restored.checked);
}

TEST(FinishCompression, TakesOnlyAnOutputThatGivesTheTextBack) {
  textfile::TextLayout layout;
  CompressionPlan plan;
  ASSERT_TRUE(LayOutText(kPlain, &layout).ok());
  // Made once and used for every case, as FinishCompression takes the plan as const.
  ASSERT_TRUE(PlanCompression(kPlain, layout, &plan).ok());
  const V longest(kMaxCompressedLength, 0x00);  // no stream of ours: taken as it is
  struct Case {
    const char* why;
    V output;
    Reason reason;
  } cases[] = {
      {"ours", huffman::Compress(kVariableData), Reason::kDone},
      {"another compressor's, as it is", kZlib, Reason::kDone},
      {"the longest a text holds", longest, Reason::kDone},
      {"empty", V{}, Reason::kEmptyOutput},
      {"one byte longer", V(kMaxCompressedLength + 1, 0x00), Reason::kOutputTooLarge},
      {"ours, of another text", huffman::Compress(V{0x00, 0x02, 'x', 0xE0}), Reason::kOutputWrong},
  };
  for (const Case& c : cases) {
    // Starts with a stale byte, so the emptiness expected after a refusal proves that
    // FinishCompression cleared it.
    V made = {1};
    EXPECT_EQ(FinishCompression(plan, c.output, &made).reason, c.reason) << c.why;
    // AcceptOutput looks at the length alone, so it accepts a stream of another text; only the
    // decoding check in FinishCompression gives kOutputWrong.
    EXPECT_EQ(AcceptOutput(c.output).reason,
              c.reason == Reason::kOutputWrong ? Reason::kDone : c.reason)
        << c.why;
    if (c.reason == Reason::kDone) {
      // The output must be framed unchanged, whichever compressor it came from.
      EXPECT_EQ(made, BuildCompressedFile(kHeader, {0x00, 0x0A}, c.output)) << c.why;
    } else {
      EXPECT_TRUE(made.empty()) << c.why;
    }
  }
}

}  // namespace
}  // namespace convert
