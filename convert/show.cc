#include "convert/show.h"

#include "convert/charset.h"
#include "convert/compressed.h"
#include "convert/replace.h"

namespace convert {

std::vector<std::string> TextLines(Bytes variable_data) {
  std::vector<std::string> lines;
  // Size field and cursor before the text; the terminator and the end tag after it.
  if (variable_data.size() < 6) return lines;
  Bytes text = variable_data.subspan(4, variable_data.size() - 6);
  std::string line;
  auto finish = [&lines](std::string& l) {
    lines.push_back(l.empty() ? l : l.substr(1));  // drop the command character
    l.clear();
  };
  for (std::uint8_t c : text) {
    if (c == 0x0D) {
      finish(line);
    } else if (c != 0x00) {
      line.push_back(static_cast<char>(c));
    }
  }
  finish(line);
  return lines;
}

bool ShowFile(std::string_view name, const Services& services) {
  // Messages go to standard error, so that standard output holds the text alone.
  struct ErrorConsole final : platform::Console {
    explicit ErrorConsole(platform::Console& c) : console(c) {}
    void Out(std::string_view text) override { console.Err(text); }
    void Err(std::string_view text) override { console.Err(text); }
    platform::Console& console;
  } errors(services.console);
  TextReplacement text(name, services);
  Outcome step = text.Read("");
  std::vector<std::uint8_t> data;
  std::string why;
  if (step.ok() && !DecodeCompressedText(text.file(), text.layout(), &data, &why)) {
    const Bytes plain = text.variable_data();
    // Our stream where an uncompressed text has its first line: a compressed text that does
    // not decode, whose bytes are no text to show.
    if (plain.size() > kPayloadOffset && InOurFormat(plain.subspan(kPayloadOffset))) {
      step = {Reason::kNotCompressed, why};
    } else {
      data.assign(plain.begin(), plain.end());
    }
  }
  if (!text.Finish(step, errors)) return false;
  std::string shown;
  for (const std::string& line : TextLines(data)) shown += CalculatorToUtf8(line) + "\n";
  services.console.Out(shown);
  return true;
}

}  // namespace convert
