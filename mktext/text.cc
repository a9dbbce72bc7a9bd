/*
 * Turns UTF-8 text into the framed bytes of a calculator text variable, and cuts a result that is
 * too large into several such frames. MakeTextData walks the input once: it decodes the code point
 * at the cursor, deals with line ends, tabs and refusals, and only then asks the Charset for the
 * longest spelling there. A Charset has to hold its composed characters before AddSpelling can
 * attach other spellings to them. SplitAtLineEnds also accepts the data of a kTooLong result,
 * whose size field is still zero, because it writes a new one for each part.
 */
#include "mktext/text.h"

#include <algorithm>

#include "mktext/transliteration.h"
#include "textfile/charset.h"
#include "textfile/frame.h"
#include "textfile/lines.h"

namespace mktext {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kFormFeed = '\f';

// The second range is DEL and the C1 controls up to 0x9F; the no-break space, 0xA0, is just
// outside it.
bool IsControl(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// `text` must hold at least one byte, as the lead is read before any size check. *code_point is
// written only on success.
std::size_t DecodeUtf8(std::string_view text, std::uint32_t* code_point) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length;
  std::uint32_t c;
  std::uint32_t least;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at
    // 0xC2.
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each trailing byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF comes to 0x2F, below 0x800, and F4 90 80
  // 80 to 0x110000.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  *code_point = c;
  return length;
}

Charset::Charset(const std::array<std::string, 256>& utf8_of_byte) {
  for (int b = 1; b < 256; ++b) {
    const std::string& spelling = utf8_of_byte[b];
    std::uint32_t first = 0;
    // A byte skipped here has no spelling from this table, so Match cannot return it for one.
    if (spelling.empty() || DecodeUtf8(spelling, &first) == 0 || IsControl(first)) continue;
    // Where two bytes show alike, the first keeps the spelling.
    if (bytes_.emplace(spelling, static_cast<std::uint8_t>(b)).second) {
      // Match tries no length above this, so a longer spelling added without raising it would not
      // be found.
      longest_ = std::max(longest_, spelling.size());
    }
  }
}

// `c` is not checked: a surrogate would be encoded as three bytes that DecodeUtf8 refuses.
std::string EncodeUtf8(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

const Charset& Charset::Calculator() {
  static const Charset charset = [] {
    std::array<std::string, 256> shown;
    for (int b = 1; b < 256; ++b) {
      shown[b] = textfile::CalculatorToUtf8(std::string(1, static_cast<char>(b)));
    }
    Charset made(shown);
    for (const Decomposed& form : DecomposedSpellings()) {
      made.AddSpelling(form.spelling, form.code_point);
    }
    return made;
  }();
  return charset;
}

void Charset::AddSpelling(const std::string& spelling, std::uint32_t code_point) {
  const std::string composed = EncodeUtf8(code_point);
  std::uint8_t byte = 0;
  // The whole composed form has to match; a match of just its beginning would tie the spelling to
  // another character.
  if (Match(composed, &byte) != composed.size()) return;
  if (bytes_.emplace(spelling, byte).second) longest_ = std::max(longest_, spelling.size());
}

std::size_t Charset::Match(std::string_view text, std::uint8_t* byte) const {
  // Longest first, so that "x" with a combining overline becomes its one byte before plain "x" is
  // tried.
  for (std::size_t length = std::min(longest_, text.size()); length > 0; --length) {
    auto found = bytes_.find(text.substr(0, length));
    if (found != bytes_.end()) {
      *byte = found->second;
      return length;
    }
  }
  return 0;
}

TextData MakeTextData(std::string_view utf8, const Charset& charset) {
  TextData made;
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    utf8.remove_prefix(kByteOrderMark.size());
  }
  std::vector<std::uint8_t>& data = made.data;
  data = {0, 0, 0x00, 0x01};  // the size field, set at the end, and the cursor at the start
  Position at{1, 1};
  std::size_t width = 0;  // the calculator characters of the current line so far
  auto start_line = [&] {
    // The separator stands between lines, so the first line gets none.
    if (made.lines > 0) data.push_back(textfile::kLineSeparator);
    data.push_back(textfile::kPlainLine);
    ++made.lines;
    width = 0;
  };
  // `at` is captured by reference, so the error carries the position reached when the lambda is
  // called.
  auto fail = [&made, &at](TextError error) {
    made.error = error;
    made.where = at;
    made.data.clear();
    return made;
  };
  start_line();
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::string_view rest = utf8.substr(i);
    std::uint32_t c = 0;
    const std::size_t length = DecodeUtf8(rest, &c);
    if (length == 0) {
      // Without the cast a negative char would widen to a huge value, 0xE9 to 0xFFFFFFE9 where
      // char is signed.
      made.code_point = static_cast<std::uint8_t>(rest[0]);
      return fail(TextError::kNotUtf8);
    }
    if (c == kFormFeed) {
      ++i;
      ++at.column;
      // Alone before a line end (a page break's own line), the line end ends the line.
      const std::string_view next = utf8.substr(i);
      // The size check keeps a form feed at the very end from adding an empty line. `at.line`
      // stays put, since the input's own line goes on.
      if (next.substr(0, 1) != "\n" && next.substr(0, 2) != "\r\n" && i < utf8.size()) {
        start_line();
      }
      continue;
    }
    if (c == '\n' || (c == '\r' && rest.size() > 1 && rest[1] == '\n')) {
      i += c == '\n' ? 1 : 2;
      if (i < utf8.size()) start_line();
      ++at.line;
      at.column = 1;
      continue;
    }
    if (c == '\t') {
      // Writes at least one space: after "a" the width goes from 1 to 8 with seven, and at width 8
      // a tab gives eight.
      do {
        data.push_back(' ');
      } while (++width % kTabWidth != 0);
      i += 1;
      ++at.column;
      continue;
    }
    // Has to follow the form feed, line end and tab branches, as IsControl is true for those too.
    if (IsControl(c)) {
      made.code_point = c;
      return fail(TextError::kControlCharacter);
    }
    std::uint8_t byte = 0;
    std::size_t matched = charset.Match(rest, &byte);
    if (matched == 0) {
      matched = length;
      if (const char* close = CloseForm(c)) {
        // Counted even when the close form is empty and nothing is written.
        if (made.transliterated++ == 0) {
          made.first_transliterated = at;
          made.first_transliterated_code_point = c;
        }
        // A close form is of characters the calculator has, one byte each.
        for (std::string_view form = close; !form.empty();) {
          const std::size_t used = charset.Match(form, &byte);
          data.push_back(used > 0 ? byte : static_cast<std::uint8_t>(kReplacement));
          ++width;
          // Moves at least one byte on, so an unmatched character cannot stall the loop.
          form.remove_prefix(std::max<std::size_t>(used, 1));
        }
      } else {
        if (made.replaced++ == 0) made.first_replaced = at;
        data.push_back(kReplacement);
        ++width;
      }
    } else {
      data.push_back(byte);
      ++width;
    }
    // A spelling of several code points is several columns of the input.
    for (std::size_t used = 0; used < matched;) {
      std::uint32_t ignored;
      used += DecodeUtf8(rest.substr(used), &ignored);
      ++at.column;
    }
    i += matched;
  }
  data.push_back(textfile::kBodyEnd);
  data.push_back(textfile::kEndTag);
  // The size field does not count its own two bytes.
  made.size = data.size() - 2;
  if (made.size > kMaxTextSize) {
    made.error = TextError::kTooLong;
    return made;
  }
  data[0] = static_cast<std::uint8_t>(made.size >> 8);
  data[1] = static_cast<std::uint8_t>(made.size);
  return made;
}

std::vector<std::vector<std::uint8_t>> SplitAtLineEnds(const std::vector<std::uint8_t>& data,
                                                       std::size_t* long_line) {
  using textfile::kFrameHead;
  using textfile::kFrameTail;
  using textfile::kSizeFieldBytes;
  std::vector<std::vector<std::uint8_t>> parts;
  if (data.size() < kFrameHead + kFrameTail) return parts;
  const auto end = data.end() - kFrameTail;
  auto line = data.begin() + kFrameHead;
  // The size field of a part whose head and body so far are `part`.
  const auto size_field = [](std::size_t head_and_body) {
    return head_and_body + kFrameTail - kSizeFieldBytes;
  };
  std::vector<std::uint8_t> part;
  auto finish = [&] {
    // Taken before the tail is pushed, because size_field already adds it.
    const std::size_t size = size_field(part.size());
    part.push_back(textfile::kBodyEnd);
    part.push_back(textfile::kEndTag);
    part[0] = static_cast<std::uint8_t>(size >> 8);
    part[1] = static_cast<std::uint8_t>(size);
    parts.push_back(std::move(part));
    // A moved-from vector has no promised content, and the loop below relies on empty() to see
    // that a new part begins.
    part.clear();
  };
  for (std::size_t number = 1;; ++number) {
    const auto line_end = std::find(line, end, textfile::kLineSeparator);
    const std::size_t length = static_cast<std::size_t>(line_end - line);
    // Checked for the line alone first; a failure also drops the parts already finished.
    if (size_field(kFrameHead + length) > kMaxTextSize) {
      *long_line = number;
      return {};
    }
    // The line with the separator before it.
    if (!part.empty() && size_field(part.size() + 1 + length) > kMaxTextSize) finish();
    if (part.empty()) {
      part = {0, 0, 0x00, 0x01};  // the size field, set when the part is finished, and the cursor
    } else {
      part.push_back(textfile::kLineSeparator);
    }
    part.insert(part.end(), line, line_end);
    if (line_end == end) break;
    line = line_end + 1;
  }
  finish();
  return parts;
}

}  // namespace mktext
