// What every FileSystem must do, as tables of cases that run on any of them: the disk of the
// machine (POSIX, or Windows under Wine), the in-memory fake, or the disk with some of its
// features taken away. Plain C++ with no test framework, so that a Windows program built without
// one runs the same cases as the Linux tests.
#ifndef QUORVEL_PLATFORM_TESTING_CONTRACT_H_
#define QUORVEL_PLATFORM_TESTING_CONTRACT_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

/// The file system under test and what the cases need beside its operations.
struct ContractGround {
  FileSystem* fs = nullptr;
  /// The current folder, empty, by an absolute name ending in "/". Each case works in a folder
  /// of its own made in it, by relative names and by this one.
  std::string absolute;
  /// Makes the folder `path` (the interface has no such operation).
  std::function<bool(const std::string& path)> make_folder;
  /// Makes `path` a symbolic link to `target`; none where the ground has no links, and the cases
  /// of links are left out.
  std::function<bool(const std::string& target, const std::string& path)> make_link;

  // Where systems legitimately differ.
  /// One entry per name in any letter case, and a name of another case finds it (Windows).
  bool names_ignore_case = false;
  /// Exchange is a step of this file system (not on Windows, nor on FAT or some network ones).
  bool exchanges = true;
  /// "x/.." goes away by its spelling, whatever x is or whether it exists (Windows), where POSIX
  /// walks into x.
  bool dot_dot_by_spelling = false;
};

struct ContractResult {
  int run = 0;      ///< cases run
  int skipped = 0;  ///< cases that need what the ground has not (links, names told by case)
  /// One line per case that failed: "operation: what the case shows: what came instead".
  std::vector<std::string> failures;
};

/// Runs every case on `ground`.
ContractResult CheckFileSystemContract(const ContractGround& ground);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_TESTING_CONTRACT_H_
