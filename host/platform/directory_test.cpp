/*
 * Runs the directory and link functions on a real temporary tree, rebuilt for each test. Links to
 * a file and to a folder sit beside their targets, so each test can compare following a link with
 * looking at the link itself. Error texts are matched whole, including the system's error number.
 */
#include "directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "../testing/scratch_folder.h"

namespace corvina::platform {
namespace {
namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// A folder with a file, a subfolder and links to both.
struct Tree {
  TempDir dir;
  Tree() {
    write_file(dir.path() / "file.txt", "text");
    write_file(dir.path() / "sub" / "inner.txt", "inner");
    // The target is relative to the link's own folder, and read_link must return it exactly as
    // written here.
    fs::create_symlink("sub", dir.path() / "link-to-sub");
    fs::create_symlink("file.txt", dir.path() / "link-to-file");
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }
};

TEST(Directory, ListsEachEntryOnceWithItsOwnKind) {
  Tree tree;
  auto folder = Directory::open(tree.dir.path().string());
  ASSERT_TRUE(folder.ok());
  // Listing order is unspecified, so entries are collected by name; a failed emplace reveals a
  // name listed twice. The string key copies the name before the next call invalidates it.
  std::map<std::string, unsigned char> seen;
  DirectoryEntry entry;
  while (folder->next(entry)) EXPECT_TRUE(seen.emplace(entry.name, entry.type).second) << entry.name;
  EXPECT_EQ(seen, (std::map<std::string, unsigned char>{
                      {"file.txt", DT_REG}, {"sub", DT_DIR}, {"link-to-sub", DT_LNK}, {"link-to-file", DT_LNK}}));
  auto link = folder->describe("link-to-file");
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(S_ISLNK(link->st_mode));
  EXPECT_FALSE(folder->describe("absent").has_value());
}

TEST(Directory, OpensFoldersBelowWithoutFollowingLinks) {
  Tree tree;
  auto top = Directory::open(tree.path("link-to-sub"));  // the top folder may be reached through a link
  ASSERT_TRUE(top.ok());
  auto folder = Directory::open(tree.dir.path().string());
  ASSERT_TRUE(folder.ok());
  auto sub = folder->open_folder("sub");
  ASSERT_TRUE(sub.ok());
  DirectoryEntry entry;
  ASSERT_TRUE(sub->next(entry));
  EXPECT_STREQ(entry.name, "inner.txt");
  EXPECT_FALSE(sub->next(entry));

  // O_NOFOLLOW leaves the link itself to be opened, and O_DIRECTORY rejects it, so it fails with
  // the same error as a plain file.
  auto through_link = folder->open_folder("link-to-sub");
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error().message, "Not a directory (os error 20)");
  EXPECT_EQ(folder->open_folder("file.txt").error().message, "Not a directory (os error 20)");
  EXPECT_EQ(Directory::open(tree.path("absent")).error().message, "No such file or directory (os error 2)");

  auto file = folder->open_file("link-to-file");
  ASSERT_TRUE(file.ok());
  // Eight zeroed bytes leave a terminator after the four that are read, which the string
  // comparison needs.
  char buffer[8] = {};
  EXPECT_EQ(read(file->get(), buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "text");
}

TEST(Links, ReadAndResolved) {
  Tree tree;
  EXPECT_EQ(read_link(tree.path("link-to-sub")), "sub");
  EXPECT_EQ(read_link(tree.path("file.txt")), std::nullopt);
  EXPECT_TRUE(is_link(tree.path("link-to-file")));
  EXPECT_FALSE(is_link(tree.path("file.txt")));
  // A failed lstat counts as "not a link", so a missing path gives false and no error.
  EXPECT_FALSE(is_link(tree.path("absent")));

  // The temporary folder may itself lie behind a link, so the expected prefix is resolved too.
  const std::string real_top = fs::canonical(tree.dir.path()).string();
  // The link resolves to "sub" first, then ".." climbs back to the top, giving the top folder's
  // file.txt.
  EXPECT_EQ(real_path(tree.path("link-to-sub") + "/../file.txt").value(), real_top + "/file.txt");
  EXPECT_EQ(real_path(tree.path("absent")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(working_folder(), fs::current_path().string());
}

}  // namespace
}  // namespace corvina::platform
