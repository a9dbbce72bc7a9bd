// The viewer's decoder: one byte at a time, as the calculator decodes.
#include <bit>

#include "huffman/grammar.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {

// The reader must stand at the first code: payload_ keeps that bit, and the offsets of references
// count from it. The check value covers the frame too, so the head is summed before the body.
GrammarViewer::GrammarViewer(std::span<const std::uint8_t> stream, const GrammarHeader& header,
                             const BitReader& reader, const TextFrame& frame)
    : stream_(stream),
      header_(header),
      reader_(reader),
      frame_(frame),
      payload_(reader.BitsConsumed()) {
  std::uint8_t head[kFrameHead];
  WriteHead(frame, head);
  check_.Add(head);
}

Error GrammarViewer::DecodeSymbol(std::uint32_t* id) {
  const Grammar& g = TheBuiltInGrammar();
  std::uint32_t code = 0, first = 0, index = 0;
  *id = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code |= reader_.Read(1);
    // Here first is the lowest code of this length and index its place in canonical. A code that
    // matched no shorter length is at least first, so the subtraction never wraps. With counts 1
    // and 2 for lengths 1 and 2, the bits 10 give code 2, first 2, index 1: canonical[1].
    if (code - first < header_.count[length]) {
      *id = header_.canonical[index + code - first];
      break;
    }
    index += header_.count[length];
    first = (first + header_.count[length]) << 1;
    code <<= 1;
  }
  if (reader_.Overrun()) return Error::kTruncated;
  if (!header_.table && *id == g.escape()) {
    const std::uint32_t r = header_.rule_count;
    if (r == 0 && !header_.references) return Error::kBadStream;
    std::uint32_t j = reader_.Read(header_.references ? ReferenceIndexBits(r) : IndexBits(r));
    if (reader_.Overrun()) return Error::kTruncated;
    if (j > r || (j == r && !header_.references)) return Error::kBadStream;
    *id = g.base() + j;  // with j = R, a reference
  }
  return Error::kOk;
}

Error GrammarViewer::DecodeTaken(std::uint32_t* id) {
  if (reader_.BitsConsumed() >= back_) return Error::kBadStream;
  Error error = DecodeSymbol(id);
  if (error != Error::kOk) return error;
  if (*id == header_.reference) return Error::kBadStream;  // a reference into a reference
  // The reader can return before the last symbol's bytes are given, as they come from the stack.
  if (--left_ == 0) reader_ = reader_.Back(back_);
  return Error::kOk;
}

Error GrammarViewer::Take(std::uint64_t here) {
  const std::uint64_t from = reader_.Read(static_cast<int>(std::bit_width(here)));
  std::uint32_t count = 0;
  if (!ReadExpGolomb(reader_, kReferenceCountOrder, kExpGolombMaxZeros, &count)) {
    return reader_.Overrun() ? Error::kTruncated : Error::kBadStream;
  }
  if (reader_.Overrun()) return Error::kTruncated;
  // With here 6 the field has 3 bits and could hold 6 or 7, which are not before the reference. At
  // here 0 nothing can be taken.
  if (from >= here) return Error::kBadStream;
  // Each symbol gives at least one byte: with 5 bytes left, count 4 (5 symbols) passes and count 5
  // does not.
  if (count >= frame_.BodySize() - done_) return Error::kLengthMismatch;
  back_ = reader_.BitsConsumed();
  left_ = count + 1;
  reader_ = reader_.Back(payload_ + from);
  return Error::kOk;
}

Error GrammarViewer::Next(std::uint8_t* byte) {
  const Grammar& g = TheBuiltInGrammar();
  std::uint32_t x = 0;
  if (height_ > 0) {
    x = stack_[--height_];
  } else if (left_ > 0) {
    Error error = DecodeTaken(&x);
    if (error != Error::kOk) return error;
  } else {
    const std::uint64_t here = reader_.BitsConsumed() - payload_;
    Error error = DecodeSymbol(&x);
    if (error == Error::kOk && header_.references && x == header_.reference) {
      error = Take(here);
      if (error == Error::kOk) error = DecodeTaken(&x);
    }
    if (error != Error::kOk) return error;
  }
  // Going down the left halves stacks the right ones, the next due on top: 297 (tr) gives t and
  // leaves r for the next call. Each turn pushes an entry, so the depth test also ends the loop.
  while (x >= 256) {
    if (height_ == kMaxStackDepth) return Error::kBadRules;
    const Pair& p = x < g.base() ? g.rules()[x - 256] : header_.rules[x - g.base()];
    stack_[height_++] = static_cast<std::uint16_t>(p.right);
    x = p.left;
  }
  *byte = static_cast<std::uint8_t>(x);
  check_.Add(*byte);
  ++done_;
  return Error::kOk;
}

Error GrammarViewer::Finish() {
  if (height_ > 0 || left_ > 0) return Error::kLengthMismatch;
  if (reader_.Overrun()) return Error::kTruncated;
  if (reader_.BitsLeft() >= 8) return Error::kLengthMismatch;
  if (reader_.Read(static_cast<int>(reader_.BitsLeft())) != 0) return Error::kBadStream;
  // The tail goes into a copy, so a repeated call does not sum it twice.
  Check check = check_;
  const std::uint8_t tail[kFrameTail] = {kBodyEnd, kEndTag};
  check.Add(tail);
  return check.Value() == header_.check ? Error::kOk : Error::kBadCheck;
}

GrammarViewer::Mark GrammarViewer::Save() const {
  Mark mark;
  mark.bit = reader_.BitsConsumed();
  mark.done = done_;
  mark.height = height_;
  mark.stack = stack_;
  mark.back = back_;
  mark.left = left_;
  mark.check = check_;
  return mark;
}

// The header, frame and payload start are not in a mark: this viewer must be built with those of
// the same stream.
void GrammarViewer::Resume(const Mark& mark) {
  reader_ = BitReader::At(stream_, mark.bit);
  done_ = mark.done;
  height_ = mark.height;
  stack_ = mark.stack;
  back_ = mark.back;
  left_ = mark.left;
  check_ = mark.check;
}

}  // namespace huffman
