#include "web/page.h"

#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/compressed.h"
#include "convert/conversion.h"
#include "convert/outcome.h"
#include "huffman/huffman.h"
#include "mktext/maker.h"
#include "qv_view.h"
#include "textfile/charset.h"
#include "textfile/compressed.h"
#include "textfile/layout.h"

namespace {

using textfile::Bytes;

// The last result, read by the page through the getters below until the next call.
struct File {
  std::vector<std::uint8_t> bytes;
  std::string name;
  std::string message;  // what the program says of it on standard output
};
struct Result {
  std::vector<File> files;  // none on a refusal
  std::string notes;        // the lines on standard error: warnings, or the refusal
};
Result result;

const File& FileAt(int i) { return result.files.at(static_cast<std::size_t>(i)); }

int Refuse(const convert::Outcome& outcome, std::string_view name, const convert::Teller& teller) {
  result.notes = convert::ReasonLine(outcome, name, "", teller);
  return 1;
}

// The file made of a file of `before` bytes, offered under the chosen file's name.
int Offer(std::string_view name, std::size_t before, std::vector<std::uint8_t> made) {
  std::string message = std::string(name) + ": " + std::to_string(before) + " bytes to " +
                        std::to_string(made.size()) + " bytes";
  result.files.push_back({std::move(made), std::string(name), std::move(message)});
  return 0;
}

// The screen preview: the variable data shown, the core's blocks and the rows it drew.
struct Preview {
  std::vector<std::uint8_t> variable;
  qv_state st;
  qv_view view;
  std::vector<std::uint8_t> rows;  // qw_row_bytes() a row
  int drawn = 0;                   // rows drawn by the last call
  bool open = false;
};
Preview preview;

void DrawRow(void*, std::uint8_t row, const qv_view_row* r) {
  const std::size_t at = static_cast<std::size_t>(row) * qw_row_bytes();
  if (at + qw_row_bytes() > preview.rows.size()) return;
  ++preview.drawn;
  std::uint8_t* out = &preview.rows[at];
  out[0] = r->flags;
  out[1] = r->command;
  out[2] = r->length;
  std::memcpy(out + 3, r->text, r->length);
}

}  // namespace

extern "C" {

int qw_make(const char* text, int length, const char* input, const char* name, const char* folder,
            const char* model, int split) {
  result = Result();
  std::vector<std::string> args = {"mktext"};
  if (*name) args.insert(args.end(), {"-n", name});
  if (split) args.emplace_back("--split");
  args.insert(args.end(), {"--folder", folder, "--model", model, input});
  mktext::Options options;
  bool help = false;
  std::string why;
  if (!mktext::ParseOptions(args, &options, &help, &why)) {
    result.notes = "mktext: " + why + "\n";
    return 1;
  }
  std::set<std::string> names;
  const mktext::MadeTexts made = mktext::MakeTexts(
      input, std::string_view(text, static_cast<std::size_t>(length)), options, &names);
  if (!made.failure.empty()) {
    result.notes = "mktext: " + std::string(input) + ": " + made.failure + "; nothing written\n";
    return 1;
  }
  for (std::size_t i = 0; i < made.files.size(); ++i) {
    result.files.push_back({made.files[i], made.outputs[i],
                            mktext::MadeLine(input, made.outputs[i], options, made, i)});
  }
  result.notes = made.notes;
  return 0;
}

int qw_compress(const std::uint8_t* file_bytes, int length, const char* name) {
  result = Result();
  const Bytes file(file_bytes, static_cast<std::size_t>(length));
  textfile::TextLayout layout;
  convert::CompressionPlan plan;
  std::vector<std::uint8_t> rebuilt;
  convert::Outcome step = convert::LayOutText(file, &layout);
  if (step.ok()) step = convert::PlanCompression(file, layout, &plan);
  // What the compressor program writes of the work file, the variable data.
  if (step.ok()) {
    step = convert::FinishCompression(plan, huffman::Compress(plan.variable_data), &rebuilt);
  }
  if (!step.ok()) return Refuse(step, name, convert::kQuorvelTeller);
  return Offer(name, file.size(), std::move(rebuilt));
}

int qw_restore(const std::uint8_t* file_bytes, int length, const char* name) {
  result = Result();
  const Bytes file(file_bytes, static_cast<std::size_t>(length));
  textfile::TextLayout layout;
  convert::Restoration restored;
  convert::Outcome step = convert::LayOutText(file, &layout);
  if (step.ok()) step = convert::RestoreFile(file, layout, &restored);
  if (!step.ok()) return Refuse(step, name, convert::kUnquorvelTeller);
  // Nothing here replaces the user's file: the compressed one stays where it was.
  if (!restored.checked) {
    result.notes = "unquorvel: " + std::string(name) + convert::UncheckedNote(name);
  }
  return Offer(name, file.size(), std::move(restored.file));
}

int qw_count() { return static_cast<int>(result.files.size()); }
const std::uint8_t* qw_bytes(int i) { return FileAt(i).bytes.data(); }
int qw_size(int i) { return static_cast<int>(FileAt(i).bytes.size()); }
const char* qw_name(int i) { return FileAt(i).name.c_str(); }
const char* qw_message(int i) { return FileAt(i).message.c_str(); }
const char* qw_notes() { return result.notes.c_str(); }

int qw_view_open(const std::uint8_t* file_bytes, int length, int width, int height) {
  preview.open = false;
  preview.drawn = 0;
  const Bytes file(file_bytes, static_cast<std::size_t>(length));
  textfile::TextLayout layout;
  if (!convert::LayOutText(file, &layout).ok()) return QV_BAD_LAYOUT;
  const Bytes data = textfile::VariableData(file, layout);
  textfile::CompressedParts parts;
  std::string why;
  // A compressed text, whole or damaged, goes to the core as it is: the core says what is wrong.
  if (textfile::SplitCompressedData(data, &parts, &why) && convert::InOurFormat(parts.compressed)) {
    preview.variable.assign(data.begin(), data.end());
  } else {
    // A text not yet compressed is shown as it will be once quorvel has compressed it.
    const std::vector<std::uint8_t> output = huffman::Compress(data);
    preview.variable = textfile::CompressedVariableData({data[0], data[1]}, output);
  }
  preview.rows.assign(static_cast<std::size_t>(height > 0 ? height : 0) * qw_row_bytes(), 0);
  const qv_err err =
      qv_view_open(&preview.view, &preview.st, preview.variable.data(),
                   static_cast<std::uint32_t>(preview.variable.size()),
                   static_cast<unsigned>(width), static_cast<unsigned>(height), DrawRow, nullptr);
  preview.open = err == QV_OK;
  return err;
}

int qw_view_key(int key, int a, int b) {
  if (!preview.open) return QV_VIEW_MISUSE;
  preview.drawn = 0;
  qv_view* v = &preview.view;
  const auto n = [](int x) { return static_cast<std::uint16_t>(x); };
  qv_err err = QV_VIEW_MISUSE;
  switch (key) {
    case 0:
      err = qv_view_next(v);
      break;
    case 1:
      err = qv_view_back(v);
      break;
    case 2:
      err = qv_view_show(v, n(a));
      break;
    case 3:
      err = qv_view_jump(v, n(a), n(b));
      break;
    case 4:
      err = qv_view_jump_line(v, n(a));
      break;
    default:
      break;
  }
  if (err != QV_OK) preview.open = false;
  return err;
}

const std::uint8_t* qw_view_rows() { return preview.rows.data(); }
int qw_view_drawn() { return preview.drawn; }
int qw_row_bytes() { return 3 + QV_VIEW_MAX_WIDTH; }
int qw_view_screen() { return preview.view.screen; }
int qw_view_line() { return preview.view.line; }
int qw_view_last() { return preview.view.last; }
const char* qw_view_message(int err) { return ::qv_view_message(static_cast<qv_err>(err)); }

const char* qw_utf8(const char* calculator_text) {
  static std::string utf8;
  utf8 = textfile::CalculatorToUtf8(calculator_text);
  return utf8.c_str();
}

}  // extern "C"
