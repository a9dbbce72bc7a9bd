#include "convert/converter.h"

#include <string>
#include <vector>

#include "convert/compressed.h"
#include "convert/conversion.h"
#include "convert/replace.h"

namespace convert {
namespace {

using platform::Status;

// Cuts the variable data out into the extraction file, runs the compressor on it and takes
// its output into *output (AcceptOutput); both work files are gone afterwards.
Outcome RunCompressor(Bytes variable_data, const Services& services,
                      std::vector<std::uint8_t>* output) {
  platform::FileSystem& files = services.files;
  platform::Console& out = services.console;
  std::string err;
  if (WriteNewFile(files, std::string(kExtractionFile), variable_data,
                   platform::Durability::kScratch, &err) != Status::kOk) {
    return {Reason::kCantWriteWorkFile, err};
  }
  out.Out(" Done");
  out.Out("\nRunning Huffman.exe");
  out.Out("\n***************** HUFFMAN ******************");
  platform::RunResult ran = services.runner.Run(kCompressorCommand);
  out.Out("**************** Thanks Orvek  ! ***************");
  // Looked for at once, whatever the run gave: what it left is a work file to remove.
  std::string output_path;
  const Status found = files.Resolve(kCompressorOutput, &output_path, &err);
  if (!ran.Succeeded()) return {Reason::kCompressorFailed, ran.err};
  if (files.Remove(std::string(kExtractionFile), &err) != Status::kOk) {
    return {Reason::kCantDeleteWorkFile, err};
  }
  if (found != Status::kOk) return {Reason::kNoOutput};
  Status read = ReadWholeFile(files, output_path, textfile::kMaxCompressedLength, output, &err);
  if (read == Status::kTooLarge) return {Reason::kOutputTooLarge};
  if (read != Status::kOk) return {Reason::kCantReadOutput, err};
  if (files.Remove(output_path, &err) != Status::kOk) return {Reason::kCantDeleteWorkFile, err};
  return AcceptOutput(*output);
}

}  // namespace

Outcome CompressText(TextReplacement& text, const Services& services) {
  Outcome step = text.Read("Reading");
  if (!step.ok()) return step;
  CompressionPlan plan;
  if (!(step = PlanCompression(text.file(), text.layout(), &plan)).ok()) return step;
  // Leftovers of an interrupted run must not be taken for fresh output. A backup that gives
  // this text back may be what unquorvel left: the compressed file it restored.
  const auto gives_text_back = [&plan](Bytes backup) {
    return DecodesTo(backup, plan.variable_data);
  };
  if (!(step = text.ClearTheWay({kExtractionFile, kCompressorOutput}, gives_text_back)).ok()) {
    return step;
  }
  std::vector<std::uint8_t> output;
  if (!(step = RunCompressor(plan.variable_data, services, &output)).ok()) return step;
  services.console.Out("\nCreating the new .92t file ...");
  std::vector<std::uint8_t> rebuilt;
  if (!(step = FinishCompression(plan, output, &rebuilt)).ok()) return step;
  if (!(step = text.WriteNewFile(rebuilt)).ok()) return step;
  services.console.Out(" Done\n\n\n");
  return {};
}

}  // namespace convert
