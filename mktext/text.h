// A UTF-8 text made into the data of a calculator text variable: lines, characters mapped to
// the calculator's character set (or to close forms of them), tabs expanded, and what could
// not be mapped counted.
#ifndef QUORVEL_MKTEXT_TEXT_H_
#define QUORVEL_MKTEXT_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mktext {

/// The largest variable data the size field can count: the bytes after it through the end tag.
inline constexpr std::size_t kMaxTextSize = 0xFFFF;
/// Tab stops are every 8 columns, as in most editors and terminals.
inline constexpr std::size_t kTabWidth = 8;
/// What a character the calculator cannot show is written as.
inline constexpr char kReplacement = '?';

/// The code point of the UTF-8 sequence at the start of `text` and its length, or a length of
/// 0 when the bytes there are no well-formed sequence (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::uint32_t* code_point);

/// The UTF-8 spelling of the code point `c`.
std::string EncodeUtf8(std::uint32_t c);

/// The calculator's character set read backwards: the UTF-8 spelling of each of its
/// characters, as textfile::CalculatorToUtf8 shows them (the calculator charset library's, or
/// the built-in table where there is no library), so that unquorvel /c shows exactly what went
/// in. The line separator, the control bytes and the tab are left out: a text holds none.
class Charset {
 public:
  /// `utf8_of_byte[b]` is how byte b shows; byte 0 is never used.
  explicit Charset(const std::array<std::string, 256>& utf8_of_byte);

  /// The calculator's own, made once, with the decomposed spellings of its accented letters
  /// (DecomposedSpellings: "e" and a combining acute accent for U+00E9).
  static const Charset& Calculator();

  /// Adds `spelling` for the byte that `code_point` is, where the set has that code point.
  void AddSpelling(const std::string& spelling, std::uint32_t code_point);

  /// The byte of the longest spelling at the start of `text`, and its length in bytes; a
  /// length of 0 when no spelling starts there.
  std::size_t Match(std::string_view text, std::uint8_t* byte) const;

 private:
  std::map<std::string, std::uint8_t, std::less<>> bytes_;
  std::size_t longest_ = 0;
};

/// A place in the input: line and column (characters, not bytes) from 1.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

enum class TextError {
  kNone,
  kNotUtf8,           ///< at `where`, where `code_point` holds the first byte
  kControlCharacter,  ///< `code_point` at `where`
  kTooLong,           ///< `size` bytes of variable data, over kMaxTextSize (`data` is kept)
};

struct TextData {
  TextError error = TextError::kNone;
  Position where;
  std::uint32_t code_point = 0;
  std::size_t size = 0;  ///< the size field's count: bytes after it through the end tag

  std::vector<std::uint8_t> data;  ///< size field, cursor, lines, 00, end tag
  std::size_t lines = 0;
  std::size_t replaced = 0;  ///< characters written as kReplacement
  Position first_replaced;
  std::size_t transliterated = 0;  ///< characters written in a close form (CloseForm)
  Position first_transliterated;
  std::uint32_t first_transliterated_code_point = 0;
};

/// The variable data of `utf8`: a leading byte-order mark skipped; lines ended by LF or CRLF
/// (a last line end adds no empty line; an empty text is one empty line, as the calculator's
/// editor makes it); each line led by the command character ' ' and separated by 0x0D; tabs
/// expanded to the next tab stop; then 00 and the end tag. A form feed (a page break) ends a
/// line as a line end does, and with a line end right after it the two end one line. A
/// character the calculator does not have is written in its close form (CloseForm), or as
/// kReplacement where none fits. Other control characters, a lone CR included, and bytes that
/// are not UTF-8 are refused with their position.
TextData MakeTextData(std::string_view utf8, const Charset& charset);

/// The variable data `data` (as MakeTextData makes it, of any size) cut at line ends into
/// parts of at most kMaxTextSize bytes each, as few as can be, each a whole text of its own
/// with the cursor at its start. Empty, with the number of the line in *long_line, when one
/// line alone does not fit.
std::vector<std::vector<std::uint8_t>> SplitAtLineEnds(const std::vector<std::uint8_t>& data,
                                                       std::size_t* long_line);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_TEXT_H_
