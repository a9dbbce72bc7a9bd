/*
 * Cuts DOS-style names into folders, leaves and components, and brings names to one letter case
 * for comparing or for use as keys. Folding walks a name by character: CharacterLength checks the
 * UTF-8 sequence, Decode makes a code point of it, a table gives the folded form and Encode writes
 * that back. A byte that starts no valid sequence counts as a character of length 1 and passes
 * through, so malformed names fold without an error.
 */
#include "platform/names.h"

#include <algorithm>
#include <iterator>

namespace platform {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string_view LastComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view FolderOf(std::string_view name) {
  // Cut by length, so the folder and the last component together make up the whole name: "a/b\c"
  // has 5 characters and its leaf 1, which leaves the 4 of "a/b\". The view points into the
  // caller's text.
  return name.substr(0, name.size() - LastComponent(name).size());
}

PathParts SplitPath(std::string_view name) {
  PathParts parts;
  parts.absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.components.push_back(std::move(current));
      // A string that was moved from has no specified content, so it is emptied before the next
      // component is gathered.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.components.push_back(std::move(current));
  return parts;
}

std::string JoinPath(const PathParts& parts) {
  std::string out = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += parts.components[i];
  }
  return out;
}

namespace {

struct Folding {
  char32_t from;
  char32_t to;
};

// Must stay in ascending order of `from`: FoldCase finds its entries by binary search.
constexpr Folding kFoldings[] = {
#include "platform/case_fold.inc"
};

// The code point of the UTF-8 character of CharacterLength's `length` at `at`.
char32_t Decode(std::string_view text, std::size_t at, std::size_t length) {
  // The bits of the lead byte that belong to the code point, by sequence length. For C3 A9, 0xC3 &
  // 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return code;
}

void Encode(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
    return;
  }
  const int length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static constexpr unsigned char kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // The reverse of Decode: 0xE9 needs 2 bytes, 0xC0 | 3 and then 0x80 | 0x29, which is C3 A9
  // again.
  out->push_back(static_cast<char>(kLeads[length] | (code >> (6 * (length - 1)))));
  for (int i = length - 2; i >= 0; --i) {
    out->push_back(static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F)));
  }
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Below 0xC2 lie ASCII, continuation bytes and two leads that could only begin overlong forms;
  // from 0xF5 on the code point would lie past U+10FFFF. `at` must be inside the text.
  const std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
  // A sequence that the end of the text cuts short is not read past it: its lead byte stands
  // alone.
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  const char32_t code = Decode(text, at, length);
  // Overlong forms, surrogates and what lies past U+10FFFF are no characters.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 1;
  }
  return length;
}

std::string FoldCase(std::string_view name) {
  if (IsAscii(name)) return LowerAscii(name);
  std::string folded;
  // A first guess only, since folding can change a character's length: the 3 bytes of the Kelvin
  // sign become the one byte "k".
  folded.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = CharacterLength(name, at);
    if (length == 1) {
      folded.push_back(LowerAscii(name[at]));
    } else {
      const char32_t code = Decode(name, at, length);
      auto it = std::lower_bound(std::begin(kFoldings), std::end(kFoldings), code,
                                 [](const Folding& f, char32_t c) { return f.from < c; });
      // A code point without an entry in the table is its own folded form.
      Encode(it != std::end(kFoldings) && it->from == code ? it->to : code, &folded);
    }
    at += length;
  }
  return folded;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Compares without building strings. Unequal sizes settle the matter only here, because outside
  // ASCII two spellings of one name may differ in length.
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
  }
  return FoldCase(a) == FoldCase(b);
}

std::vector<std::string> SplitAtBlanks(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace platform
