#include "convert/show.h"

#include "convert/compressed.h"
#include "convert/replace.h"
#include "textfile/charset.h"
#include "textfile/lines.h"

namespace convert {

bool ShowFile(std::string_view name, const Services& services) {
  // Messages go to standard error, so that standard output holds the text alone.
  struct ErrorConsole final : platform::Console {
    explicit ErrorConsole(platform::Console& c) : console(c) {}
    void Out(std::string_view text) override { console.Err(text); }
    void Err(std::string_view text) override { console.Err(text); }
    platform::Console& console;
  } errors(services.console);
  Services showing = services;
  showing.teller = kShowTeller;
  TextReplacement text(name, showing);
  Outcome step = text.Read("");
  std::vector<std::uint8_t> data;
  std::string why;
  bool checked = true;
  if (step.ok() && !DecodeCompressedText(text.file(), text.layout(), &data, &why, &checked)) {
    const Bytes plain = text.variable_data();
    // Our stream where an uncompressed text has its first line: a compressed text that does
    // not decode, whose bytes are no text to show.
    if (plain.size() > textfile::kPayloadOffset &&
        InOurFormat(plain.subspan(textfile::kPayloadOffset))) {
      step = {Reason::kNotCompressed, why};
    } else {
      data.assign(plain.begin(), plain.end());
    }
  }
  if (!text.Finish(step, errors)) return false;
  if (!checked) {
    services.console.Err(text.name() +
                         " : its compressed data carries no check value (an older quorvel wrote "
                         "it), so damage would not show\n");
  }
  std::string shown;
  for (const std::string& line : textfile::TextLines(data)) {
    shown += textfile::CalculatorToUtf8(line) + "\n";
  }
  services.console.Out(shown);
  return true;
}

}  // namespace convert
