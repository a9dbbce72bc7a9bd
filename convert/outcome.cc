/*
 * Turns the outcome of one text into words for the console and for standard error. Both
 * ConsoleText and ReasonLine get the reason from Why, which falls back on Refusal for fixed
 * wording, so the two outputs cannot disagree about a cause. CantRead works the other way, making
 * an outcome from a failed open or read. Nothing here keeps state: the text's name and its
 * backup's name are passed in by the caller.
 */
#include "convert/outcome.h"

namespace convert {
namespace {

// The reason of a refusal that leaves the file as it was; the detail follows in brackets.
const char* Refusal(Reason reason) {
  switch (reason) {
    case Reason::kReservedName:
      return "its name is one of quorvel's work-file names";
    case Reason::kAlreadyCompressed:
      return "already compressed by quorvel (unquorvel restores it)";
    case Reason::kCantListFolder:
      return "can't look through its folder";
    case Reason::kCantClearLeftover:
      return "can't remove a leftover work file";
    case Reason::kCantWriteWorkFile:
      return "can't write the work file";
    case Reason::kCompressorFailed:
      return "the compressor failed";
    case Reason::kCantDeleteWorkFile:
      return "can't delete the work file";
    case Reason::kNoOutput:
      return "the compressor wrote no NJKQIAOR.huf";
    case Reason::kEmptyOutput:
      return "the compressor wrote an empty NJKQIAOR.huf";
    // The 65531 is written out, so it has to follow kMaxCompressedLength: the two-byte size field
    // holds 65535, and four of the bytes it counts are not compressed text.
    case Reason::kOutputTooLarge:
      return "the compressed text is larger than a text can hold (65531 bytes)";
    case Reason::kCantReadOutput:
      return "can't read the compressor output";
    case Reason::kOutputWrong:
      return "the compressor's output does not give the text back";
    case Reason::kCantWriteNewFile:
      return "can't write the new file";
    case Reason::kCantCopyOwner:
      return "can't give the new file the original's owner and permissions";
    case Reason::kReadBackDiffers:
      return "the new file did not read back as written";
    case Reason::kNewFileWrong:
      return "the new file is not right";
    case Reason::kCantCheckOriginal:
      return "can't check that it is still the file that was read";
    case Reason::kChanged:
      return "changed while it was being converted";
    case Reason::kCantRenameToBackup:
      return "can't rename it to its backup";
    case Reason::kCantPutInPlace:
      return "can't put the new file in its place";
    default:
      // Why builds a std::string from this result, which must not be null, so each reason needs a
      // case either here or in Why's own switch.
      return nullptr;
  }
}

}  // namespace

std::string ErrorMessage(std::string_view body) {
  return "\n ERROR : " + std::string(body) + " \n\a";
}

namespace {

// The reason of `outcome` in words, as the console line and the reason line both give it; a
// link's names what the program does to texts (`does`).
std::string Why(const Outcome& outcome, std::string_view backup, std::string_view does) {
  const std::string& detail = outcome.detail;
  switch (outcome.reason) {
    case Reason::kDone:
      return "";
    case Reason::kNameTooLong:
      return "the name is longer than 127 characters";
    case Reason::kCompletedNameTooLong:
      return "the name is longer than 127 characters with .92t";
    case Reason::kNoSuchFile:
      return "no such file, in any letter case";
    case Reason::kLinked:
      return "a symbolic link; texts are " + std::string(does) +
             " where they are, not through links";
    case Reason::kFolder:
      return "a folder, not a text file";
    case Reason::kNotAFile:
      return "not a regular file (a device, a pipe or a socket)";
    case Reason::kCantRead:
      return "can't read it: " + detail;
    case Reason::kSeveralSpellings:
      return "several files have this name in different letter cases";
    case Reason::kTooLarge:
      return detail + " bytes, too large for a calculator text";
    case Reason::kBadLayout:
    case Reason::kNotCompressed:
      return detail;
    case Reason::kBackupTaken:
      return "its backup name " + detail + " is taken";
    // The detail already holds both failures joined by " ; ", first the one that kept the new file
    // out, then the one that stopped the way back.
    case Reason::kStuckInBackup:
      return "can't put the new file in its place ; the original is in " + std::string(backup) +
             " and could not be renamed back (" + detail + ")";
    case Reason::kCantSyncFolder:
      return "can't make its new name durable (" + detail + ") ; the original is kept in " +
             std::string(backup);
    case Reason::kCantDeleteBackup:
      return "can't delete the backup " + std::string(backup) + " (" + detail + ")";
    default:
      break;
  }
  std::string why = Refusal(outcome.reason);
  // For example, kNewFileWrong with its detail gives "the new file is not right (it changed after
  // it was checked)".
  if (!detail.empty()) why += " (" + detail + ")";
  return why;
}

}  // namespace

std::string ConsoleText(const Outcome& outcome, std::string_view name, std::string_view backup) {
  const std::string text(name);
  // The empty `does` never shows: only kLinked uses that word, and the console gives a link the
  // plain "Can't read" text.
  const std::string why = Why(outcome, backup, "");
  switch (outcome.reason) {
    case Reason::kDone:
      return "";
    case Reason::kNameTooLong:
      return ErrorMessage("Name too long (more than 127 characters) : " + outcome.detail);
    case Reason::kCompletedNameTooLong:
      return ErrorMessage("Name too long (more than 127 characters with .92t) : " + text);
    case Reason::kNoSuchFile:
    case Reason::kLinked:
    case Reason::kFolder:
    case Reason::kNotAFile:
    case Reason::kCantRead:
      return ErrorMessage("Can't read " + text);
    // The new file is already in the text's place when its backup is dropped, so this must not say
    // that the file was left as it was.
    case Reason::kCantDeleteBackup:
      return ErrorMessage("Can't delete the backup " + std::string(backup) + " (" + outcome.detail +
                          ")");
    // Not "left as it was": several files stand for the name, or the text went to its backup.
    case Reason::kSeveralSpellings:
    case Reason::kStuckInBackup:
    case Reason::kCantSyncFolder:
      return ErrorMessage(text + " : " + why);
    default:
      // A new reason ends up here unless it gets a case above, and then promises an untouched
      // file; a reason that can arise after the original has moved for good needs its own case.
      return ErrorMessage(text + " : " + why + " ; file left as it was");
  }
}

std::string ReasonLine(const Outcome& outcome, std::string_view name, std::string_view backup,
                       const Teller& teller) {
  if (outcome.ok()) return "";
  // A name too long to use is given whole in the detail; the line names what was typed.
  const std::string_view named = outcome.reason == Reason::kNameTooLong ? outcome.detail : name;
  return std::string(teller.program) + ": " + std::string(named) + ": " +
         Why(outcome, backup, teller.does) + "\n";
}

Outcome CantRead(platform::FileSystem& files, const std::string& path, const std::string& err) {
  // The failure text alone does not tell these cases apart, so the entry is looked up again; only
  // a regular file falls through to the system's own reason.
  switch (files.Kind(path, nullptr)) {
    case platform::EntryKind::kMissing:
      return {Reason::kNoSuchFile};
    case platform::EntryKind::kLink:
      return {Reason::kLinked};
    case platform::EntryKind::kDirectory:
      return {Reason::kFolder};
    case platform::EntryKind::kOther:
      return {Reason::kNotAFile};
    case platform::EntryKind::kRegular:
      break;
  }
  // "operation(path): reason": the path is named already.
  const std::size_t cut = err.rfind("): ");
  return {Reason::kCantRead, cut == std::string::npos ? err : err.substr(cut + 3)};
}

}  // namespace convert
