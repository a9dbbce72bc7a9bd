/*
 * Runs the cache over a fake disk whose calls are logged, so that real listings can be counted
 * apart from the answers the cache gives out of its own copy. Changes made through the cache must
 * show in later answers without another listing, while a file put straight on the disk stays
 * unseen until a lookup by name finds it.
 */
#include "platform/listing_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/fake_platform.h"
#include "platform/testing/fault_injection.h"

namespace platform {
namespace {

std::vector<std::string> Spellings(FileSystem& fs, const std::string& dir,
                                   std::vector<std::string> leaves) {
  std::vector<std::string> paths;
  std::string err;
  EXPECT_EQ(fs.ListSpellings(dir, leaves, &paths, &err), Status::kOk) << err;
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(ListingCache, ListsEachFolderOnceAndKeepsTheListingCurrent) {
  FakeFileSystem disk;
  disk.MakeFolder("sub");
  disk.Put("a.92t", {1});
  disk.Put("A.BAK", {2});
  disk.Put("sub/b.92t", {3});
  // A POSIX name may hold a "\": no typed name means this entry, which is no QUORVEL.TMP.
  disk.Put("x\\quorvel.tmp", {5});
  FaultInjector counter;
  FaultyFileSystem counted(disk, counter);
  ListingCache cache(counted);
  // The logging layer sits below the cache, so a question that the cache answers by itself adds no
  // entry here.
  auto listings = [&counter] {
    return std::count_if(counter.log().begin(), counter.log().end(),
                         [](const std::string& op) { return op.rfind("list", 0) == 0; });
  };
  std::string err;

  EXPECT_EQ(Spellings(cache, "", {"a.bak", "quorvel.tmp"}), std::vector<std::string>{"A.BAK"});
  EXPECT_EQ(Spellings(cache, "", {"A.92T"}), std::vector<std::string>{"a.92t"});
  EXPECT_EQ(Spellings(cache, "sub", {"B.92t"}), std::vector<std::string>{"sub/b.92t"});
  EXPECT_EQ(listings(), 2) << "one listing for each folder";

  File file;
  ASSERT_EQ(cache.CreateNew("QUORVEL.TMP", &file, &err), Status::kOk);
  ASSERT_EQ(cache.Close(file, &err), Status::kOk);
  EXPECT_EQ(Spellings(cache, "", {"quorvel.tmp"}), std::vector<std::string>{"QUORVEL.TMP"});
  // The order matters: A.BAK goes first, then a.92t takes the name a.bak, and only then is a.92t
  // free for QUORVEL.TMP. Two paths are left, since each rename also takes the old name out of the
  // listing.
  ASSERT_EQ(cache.Remove("A.BAK", &err), Status::kOk);
  ASSERT_EQ(cache.Rename("a.92t", "a.bak", &err), Status::kOk);
  ASSERT_EQ(cache.Rename("QUORVEL.TMP", "a.92t", &err), Status::kOk);
  EXPECT_EQ(Spellings(cache, "", {"a.92t", "a.bak", "quorvel.tmp"}),
            (std::vector<std::string>{"a.92t", "a.bak"}));
  // What another program makes is known once it is looked up.
  disk.Put("njkqiaor.HUF", {4});
  // Still answered from the listing taken before the file was put on the disk.
  EXPECT_TRUE(Spellings(cache, "", {"NJKQIAOR.huf"}).empty());
  std::string path;
  ASSERT_EQ(cache.Resolve("NJKQIAOR.huf", &path, &err), Status::kOk);
  EXPECT_EQ(Spellings(cache, "", {"NJKQIAOR.huf"}), std::vector<std::string>{"njkqiaor.HUF"});
  EXPECT_EQ(listings(), 2) << "and never listed again";
}

}  // namespace
}  // namespace platform
