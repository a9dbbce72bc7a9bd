// One text file rewritten in place: finding and reading it, refusing it with a message, and
// putting its new content in place beside a backup without ever losing the original. Shared by
// the converter and the restorer.
#ifndef QUORVEL_CONVERT_TEXT_JOB_H_
#define QUORVEL_CONVERT_TEXT_JOB_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"
#include "convert/layout.h"

namespace convert {

class TextJob {
 public:
  TextJob(std::string_view typed, const Services& services) : typed_(typed), services_(services) {}

  /// Checks that the name fits, completes it (".92t"), finds the file on disk in any letter
  /// case and reads it whole. On failure prints why and returns false; nothing was touched.
  bool Load();

  /// Finds the header and the variable data of what Load read; false (refused) when broken.
  bool FindLayout();

  /// Names a work file (in the current directory) that RemoveWorkFiles and Refuse remove.
  void AddWorkFile(std::string_view name) { work_files_.emplace_back(name); }
  /// Removes every work file in any letter case, and the new file of PutInPlace.
  void RemoveWorkFiles();

  /// Reports the file as left as it was, removes every work file, and returns false.
  bool Refuse(std::string_view reason);

  /// Refuses the file unless its backup name is free in every letter case, and removes the
  /// leftovers of an interrupted run (every work file, and the new file of PutInPlace) so that
  /// they are made afresh. One listing of each directory involved serves both.
  bool ClearTheWay();

  /// Writes `content` as a new file beside the original (after ClearTheWay, so that no leftover
  /// is in its way), flushed and read back, then renames
  /// the original to its backup and the new file into its place. On failure, the original is
  /// back under its own name and the failure reported (false).
  bool PutInPlace(std::span<const std::uint8_t> content);

  /// Deletes the backup that PutInPlace made; reports a failure.
  bool DeleteBackup();

  const std::string& completed() const { return completed_; }  ///< what messages name
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const TextLayout& layout() const { return layout_; }
  platform::FileSystem& files() const { return services_.files; }
  platform::Console& console() const { return services_.console; }

 private:
  std::string NewFilePath() const;

  std::string typed_;
  const Services& services_;
  std::vector<std::string> work_files_;

  std::string completed_;  // as typed, extension completed
  std::string path_;       // the file's spelling on disk
  std::string backup_;     // the backup's path, beside it
  std::vector<std::uint8_t> bytes_;
  TextLayout layout_;
};

/// The console text of an error: "\n ERROR : " body " \n\a".
std::string ErrorMessage(std::string_view body);

}  // namespace convert

#endif  // QUORVEL_CONVERT_TEXT_JOB_H_
