#include "convert/converter.h"

#include <string>
#include <vector>

#include "convert/layout.h"
#include "convert/restore.h"
#include "convert/text_job.h"

namespace convert {

using platform::Status;

bool ConvertFile(std::string_view name, bool no_backup, const Services& services) {
  TextJob job(name, services);
  platform::Console& out = services.console;
  if (!job.Load()) return false;
  out.Out("Reading " + job.completed() + "...");
  if (!job.FindLayout()) return false;
  std::vector<std::uint8_t> decoded;
  std::string why;
  if (DecodeCompressedText(job.bytes(), job.layout(), &decoded, &why)) {
    // Compressing it again would hide the text behind two layers the viewer cannot read.
    return job.Refuse("already compressed by quorvel (unquorvel restores it)");
  }
  // Leftovers of an interrupted run must not be taken for fresh output.
  job.AddWorkFile(kExtractionFile);
  job.AddWorkFile(kCompressorOutput);
  if (!job.ClearTheWay()) return false;
  std::string err;
  const Bytes file(job.bytes());
  const TextLayout& layout = job.layout();
  Bytes variable_data = file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
  if (WriteNewFile(job.files(), std::string(kExtractionFile), variable_data,
                   platform::Durability::kScratch, &err) != Status::kOk) {
    return job.Refuse("can't write the work file (" + err + ")");
  }
  out.Out(" Done");
  out.Out("\nRunning Huffman.exe");
  out.Out("\n***************** HUFFMAN ******************");
  platform::RunResult ran = services.runner.Run(kCompressorCommand);
  out.Out("**************** Thanks Orvek  ! ***************");
  if (!ran.Succeeded()) return job.Refuse("the compressor failed (" + ran.err + ")");
  if (job.files().Remove(std::string(kExtractionFile), &err) != Status::kOk) {
    return job.Refuse("can't delete the work file (" + err + ")");
  }

  std::string output_path;
  std::vector<std::uint8_t> compressed;
  if (job.files().Resolve(kCompressorOutput, &output_path, &err) != Status::kOk) {
    return job.Refuse("the compressor wrote no " + std::string(kCompressorOutput));
  }
  Status read = ReadWholeFile(job.files(), output_path, kMaxCompressedLength, &compressed, &err);
  if (read == Status::kTooLarge) {
    return job.Refuse("the compressed text is larger than a text can hold (65531 bytes)");
  }
  if (read != Status::kOk) return job.Refuse("can't read the compressor output (" + err + ")");
  if (job.files().Remove(output_path, &err) != Status::kOk) {
    return job.Refuse("can't delete the work file (" + err + ")");
  }

  out.Out("\nCreating the new .92t file ...");
  std::array<std::uint8_t, 2> original_size = {file[layout.data_begin],
                                               file[layout.data_begin + 1]};
  std::vector<std::uint8_t> rebuilt =
      BuildCompressedFile(file.first(layout.header_end), original_size, compressed);
  if (!job.PutInPlace(rebuilt)) return false;
  out.Out(" Done\n\n\n");
  return !no_backup || job.DeleteBackup();
}

}  // namespace convert
