// The file system's contract (platform/testing/contract.h) on the disk, on the fake, and on the
// disk without the features that some file systems lack; the Wine tests run it on Windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/listing_cache.h"
#include "platform/testing/contract.h"
#include "platform/testing/fake_platform.h"
#include "tests/scratch.h"

namespace testing_support {
namespace {

std::string Failures(const platform::ContractResult& result) {
  std::string text;
  for (const std::string& failure : result.failures) text += failure + "\n";
  return text;
}

// On the disk, as it is and through the listing cache that every run puts around it.
TEST(PlatformContract, HoldsOnTheDisk) {
  for (const bool cached : {false, true}) {
    Scratch s;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(s.dir().c_str()), 0);
    platform::ListingCache cache(platform::SystemFileSystem());
    platform::ContractGround ground;
    ground.fs = cached ? static_cast<platform::FileSystem*>(&cache) : &platform::SystemFileSystem();
    ground.absolute = s.dir() + "/";
    ground.make_folder = [](const std::string& path) { return mkdir(path.c_str(), 0777) == 0; };
    ground.make_link = [](const std::string& target, const std::string& path) {
      return symlink(target.c_str(), path.c_str()) == 0;
    };
    const platform::ContractResult result = platform::CheckFileSystemContract(ground);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_TRUE(result.failures.empty()) << "cached: " << cached << "\n" << Failures(result);
    EXPECT_EQ(result.skipped, 0);
  }
}

TEST(PlatformContract, HoldsOnTheFake) {
  for (const bool exchanges : {true, false}) {
    platform::FakeFileSystem fake;
    if (!exchanges) fake.WithoutExchange();
    platform::ContractGround ground;
    ground.fs = &fake;
    ground.absolute = "/";
    ground.make_folder = [&fake](const std::string& path) {
      if (fake.Exists(path)) return false;
      fake.MakeFolder(path);
      return true;
    };
    ground.exchanges = exchanges;
    const platform::ContractResult result = platform::CheckFileSystemContract(ground);
    EXPECT_TRUE(result.failures.empty()) << "exchanges: " << exchanges << "\n" << Failures(result);
    EXPECT_GT(result.run, 0);
  }
}

// The ways Rename takes where the rename cannot refuse a taken name itself: a hard link made in
// its place (a file system without RENAME_NOREPLACE), or a look first (FAT: no links either).
// The library that takes the features away cannot come before the sanitizers' own.
TEST(PlatformContract, HoldsWhereTheRenameTakesNoFlags) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's library must come first in LD_PRELOAD";
  struct Ground {
    const char* why;
    std::map<std::string, std::string> env;
  };
  const Ground grounds[] = {
      {"no RENAME_NOREPLACE", {{"LD_PRELOAD", QUORVEL_NO_RENAME_FLAGS}}},
      {"FAT: no hard links and no unnamed files",
       {{"LD_PRELOAD", std::string(QUORVEL_NO_RENAME_FLAGS) + ":" + QUORVEL_NO_UNNAMED_FILES},
        {"QUORVEL_NO_HARD_LINKS", "1"}}},
  };
  for (const Ground& ground : grounds) {
    Scratch s;
    RunOptions options;
    options.env = ground.env;
    const RunOutput out = s.Run(ProgramPath("platform_contract"), {"--no-exchange"}, options);
    EXPECT_EQ(out.exit_code, 0) << ground.why << "\n" << out.out << out.err;
  }
}

// A folder where this process may add names but not remove those of others (sticky, the file
// another user's): the rename fails, whichever way it takes, and the file stays under its name.
// Where the rename takes no flags, the hard link made first stays too (the folder's rule holds
// for it, the same file), and the error says so: never a file taken for moved that was not.
TEST(PlatformContract, ARenameTheFolderForbidsFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file of another user's";
  struct Way {
    bool flags;
    std::vector<std::string> after;
    const char* says;
  };
  const Way ways[] = {
      {true, {"a"}, "rename(a, b): Operation not permitted\n"},
      {false,
       {"a", "b"},
       "rename(a, b): the old name cannot be removed (Operation not permitted): the file has both "
       "names\n"},
  };
  for (const Way& way : ways) {
    if (!way.flags && Sanitized()) continue;  // the sanitizer's library must come first
    Scratch s;
    ASSERT_EQ(chmod(s.dir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(s.Path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod(s.Path("sticky").c_str(), 01777), 0);
    s.Write("sticky/a", {'1'}, 0666);
    RunOptions options;
    options.unprivileged = true;
    options.cwd = "sticky";
    Scratch bin;
    if (!way.flags) options.env = {{"LD_PRELOAD", CopyForEveryone(bin, QUORVEL_NO_RENAME_FLAGS)}};
    const RunOutput out = s.Run(CopyForEveryone(bin, ProgramPath("platform_contract")),
                                {"rename", "a", "b"}, options);
    EXPECT_EQ(out.exit_code, 1) << "rename flags: " << way.flags << "\n" << out.err;
    EXPECT_EQ(out.out, way.says);
    EXPECT_EQ(s.List("sticky"), way.after) << "rename flags: " << way.flags;
    EXPECT_EQ(s.Read("sticky/a"), Bytes{'1'});
  }
}

}  // namespace
}  // namespace testing_support
