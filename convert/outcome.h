// What became of one text: done, or the one reason it was not, with the console text of every
// reason, and the line on standard error that names it, made here and nowhere else.
#ifndef QUORVEL_CONVERT_OUTCOME_H_
#define QUORVEL_CONVERT_OUTCOME_H_

#include <string>
#include <string_view>
#include <utility>

#include "convert/services.h"

namespace convert {

enum class Reason {
  kDone,
  // Before the file is read: nothing was touched.
  kNameTooLong,           ///< detail: the name as typed
  kCompletedNameTooLong,  ///< only ".92t" makes it too long
  kReservedName,          ///< the name of one of the program's work files
  // The console says "Can't read" for each of these five; the reason line tells them apart.
  kNoSuchFile,        ///< no entry of that name, in any letter case
  kLinked,            ///< a symbolic link
  kFolder,            ///< a folder
  kNotAFile,          ///< a device, pipe or socket
  kCantRead,          ///< detail: the system's reason (no permission, a read error)
  kSeveralSpellings,  ///< several entries equal the name ignoring case
  kTooLarge,          ///< detail: the file's length
  // The file read and refused.
  kBadLayout,  ///< detail: what is wrong
  kAlreadyCompressed,
  kNotCompressed,      ///< detail: what did not match
  kCantListFolder,     ///< detail: the failure
  kBackupTaken,        ///< detail: the backup's name
  kCantClearLeftover,  ///< detail: the failure
  // The compressor.
  kCantWriteWorkFile,
  kCompressorFailed,
  kCantDeleteWorkFile,
  kNoOutput,
  kEmptyOutput,
  kOutputTooLarge,
  kCantReadOutput,
  kOutputWrong,  ///< our format, but it does not decode to the text
  // The new file.
  kCantWriteNewFile,
  kCantCopyOwner,
  kReadBackDiffers,
  kNewFileWrong,       ///< detail: what the check of the finished file found
  kCantCheckOriginal,  ///< the original's identity could not be taken
  kChanged,            ///< the original is not the file that was read
  kCantRenameToBackup,
  kCantPutInPlace,
  // After the first rename: the original is safe in its backup.
  kStuckInBackup,  ///< detail: both failures; the original is under its backup name
  kCantSyncFolder,
  kCantDeleteBackup,
};

struct Outcome {
  Outcome() = default;
  Outcome(Reason r, std::string d = {}) : reason(r), detail(std::move(d)) {}  // NOLINT: implicit

  Reason reason = Reason::kDone;
  std::string detail;  ///< the failure's own text, where the reason takes one

  bool ok() const { return reason == Reason::kDone; }
};

/// The console text of an error: "\n ERROR : " body " \n\a".
std::string ErrorMessage(std::string_view body);

/// The console text of `outcome` for the text `name` (its backup `backup`): empty when done;
/// otherwise one error line, which says "file left as it was" exactly when that is so.
std::string ConsoleText(const Outcome& outcome, std::string_view name, std::string_view backup);

/// The line for standard error that names the reason of `outcome`, as `teller` says it:
/// "PROGRAM: NAME: reason\n"; empty when done.
std::string ReasonLine(const Outcome& outcome, std::string_view name, std::string_view backup,
                       const Teller& teller);

/// Why the file `path` (as the file system spells it) could not be opened or read, given the
/// failure `err` ("operation(path): reason"): a link, a folder, a device and a file that is not
/// there have reasons of their own.
Outcome CantRead(platform::FileSystem& files, const std::string& path, const std::string& err);

}  // namespace convert

#endif  // QUORVEL_CONVERT_OUTCOME_H_
