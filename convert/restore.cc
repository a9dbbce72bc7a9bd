#include "convert/restore.h"

#include "convert/charset.h"
#include "convert/text_job.h"
#include "huffman/huffman.h"

namespace convert {
namespace {

std::uint16_t ReadBigEndian16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

void AppendChecksum(std::vector<std::uint8_t>& out, Bytes covered) {
  std::uint16_t sum = Checksum(covered);
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(static_cast<std::uint8_t>(sum >> 8));
}

// The longest variable data a text holds: its 16-bit size field plus the field itself.
constexpr std::size_t kMaxVariableData = 0xFFFF + 2;

}  // namespace

bool DecodeCompressedText(Bytes file, const TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why) {
  const std::size_t begin = layout.data_begin;
  for (std::size_t i = layout.header_end; i < begin; ++i) {
    if (file[i] != 0) return *why = "its reserved word is not zero", false;
  }
  const std::size_t size = ReadBigEndian16(file, begin);
  if (size < 4 || begin + 2 + size != layout.data_end) {
    return *why = "its size field does not fit a compressed text", false;
  }
  if (file[layout.data_end - 2] != 0x00) return *why = "no terminator before the end tag", false;
  if (layout.data_end + 2 != file.size()) {
    return *why = layout.data_end + 2 > file.size() ? "its checksum is missing"
                                                    : "bytes follow its checksum",
           false;
  }
  const std::uint16_t stored =
      static_cast<std::uint16_t>(file[layout.data_end] | file[layout.data_end + 1] << 8);
  if (stored != Checksum(file.subspan(begin, layout.data_end - begin))) {
    return *why = "its checksum does not match", false;
  }
  Bytes compressed = file.subspan(begin + 4, size - 4);
  huffman::Error error = huffman::Decompress(compressed, variable_data, kMaxVariableData);
  if (error != huffman::Error::kOk) {
    return *why = std::string("not compressed by quorvel (") + huffman::ErrorMessage(error) + ")",
           false;
  }
  if (variable_data->size() < 3 || (*variable_data)[0] != file[begin + 2] ||
      (*variable_data)[1] != file[begin + 3] || variable_data->back() != kEndTag) {
    variable_data->clear();
    return *why = "its decoded text does not match its original-size field", false;
  }
  return true;
}

std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), kReservedLength, 0);
  out.insert(out.end(), variable_data.begin(), variable_data.end());
  AppendChecksum(out, variable_data);
  const std::size_t field = header.size() - kMarkerLength - kFileSizeFieldLength;
  for (std::size_t i = 0; i < kFileSizeFieldLength; ++i) {
    out[field + i] = static_cast<std::uint8_t>(out.size() >> (8 * i));
  }
  return out;
}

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

bool RestoreFile(std::string_view name, bool no_backup, const Services& services) {
  TextJob job(name, services);
  if (!job.Load()) return false;
  services.console.Out("Restoring " + job.completed() + "...");
  if (!job.FindLayout()) return false;
  std::vector<std::uint8_t> data;
  std::string why;
  if (!DecodeCompressedText(job.bytes(), job.layout(), &data, &why)) return job.Refuse(why);
  if (!job.ClearTheWay()) return false;
  std::vector<std::uint8_t> original =
      BuildUncompressedFile(Bytes(job.bytes()).first(job.layout().header_end), data);
  if (!job.PutInPlace(original)) return false;
  services.console.Out(" Done\n");
  return !no_backup || job.DeleteBackup();
}

bool ShowFile(std::string_view name, const Services& services) {
  // Messages go to standard error, so that standard output holds the text alone.
  struct ErrorConsole final : platform::Console {
    explicit ErrorConsole(platform::Console& c) : console(c) {}
    void Out(std::string_view text) override { console.Err(text); }
    void Err(std::string_view text) override { console.Err(text); }
    platform::Console& console;
  } errors(services.console);
  const Services quiet{services.files, services.runner, errors};
  TextJob job(name, quiet);
  if (!job.Load() || !job.FindLayout()) return false;
  const Bytes file(job.bytes());
  const TextLayout& layout = job.layout();
  std::vector<std::uint8_t> data;
  std::string why;
  if (!DecodeCompressedText(file, layout, &data, &why)) {
    // Not compressed by quorvel: an uncompressed text, shown as it stands.
    Bytes plain = file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
    data.assign(plain.begin(), plain.end());
  }
  std::string text;
  for (const std::string& line : TextLines(data)) text += CalculatorToUtf8(line) + "\n";
  services.console.Out(text);
  return true;
}

}  // namespace convert
