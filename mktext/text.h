// A UTF-8 text made into the data of a calculator text variable: lines, characters mapped to
// the calculator's character set, tabs expanded, and what could not be mapped counted.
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

/// The calculator's character set read backwards: the UTF-8 spelling of each of its
/// characters, as textfile::CalculatorToUtf8 shows them (the calculator charset library's, or
/// the built-in table where there is no library), so that unquorvel /c shows exactly what went
/// in. The line separator, the control bytes and the tab are left out: a text holds none.
class Charset {
 public:
  /// `utf8_of_byte[b]` is how byte b shows; byte 0 is never used.
  explicit Charset(const std::array<std::string, 256>& utf8_of_byte);

  /// The calculator's own, made once.
  static const Charset& Calculator();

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
  kTooLong,           ///< `size` bytes of variable data, over kMaxTextSize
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
};

/// The variable data of `utf8`: a leading byte-order mark skipped; lines ended by LF or CRLF
/// (a last line end adds no empty line; an empty text is one empty line, as the calculator's
/// editor makes it); each line led by the command character ' ' and separated by 0x0D; tabs
/// expanded to the next tab stop; then 00 and the end tag. Other control characters, a lone
/// CR included, and bytes that are not UTF-8 are refused with their position.
TextData MakeTextData(std::string_view utf8, const Charset& charset);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_TEXT_H_
