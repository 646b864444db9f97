/*
 * Runs the write commands against real files in temporary trees and compares both the exact
 * failure texts and what is left on disk. Tables of cases cover the size limits, the guards and
 * the matching rules of edit_block. The FailedWrite tests set up a condition that makes writing
 * fail, and three of them share one helper that checks the original survives. Some tests change
 * the state of the whole process or system, such as the current folder, a resource limit, a signal
 * handler or a mount, and put it back before they end.
 */
#include "write_commands.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "../testing/test_tree.h"

namespace corvina::files {
namespace {

using testing::TempTree;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator gives entries in no fixed order, hence the sort below. It lists hidden files and
  // links too, so a leftover temporary file would show up in the comparison.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links, so a link gives the mode of its target. The path must exist, since only a
// successful stat fills the struct. The mask drops the file type: 0100640 becomes 0640.
mode_t mode_of(const std::string& path) {
  struct stat info;
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(WriteLimits, CountBytesAndPassAtTheLimit) {
  TempTree tree;
  const std::string at(kMaxWriteBytes, 'a');
  const std::string over(kMaxWriteBytes + 1, 'a');
  std::string three_byte_chars;
  // 20,000,000 characters of 3 bytes make 60,000,000 bytes. The number of characters is under the
  // limit and the number of bytes over it, so a check that counted characters would let this
  // through.
  for (int i = 0; i < 20'000'000; ++i) three_byte_chars += "\xE2\x82\xAC";
  const std::string too_large = "File too large (52428801 bytes, limit 52428800)";
  struct Case {
    const char* command;
    std::function<Result<Json>(std::string_view, std::string_view)> write;
    std::string over_text;
  };
  const Case cases[] = {
      {"fs_write_file", write_file, "Content too large (52428801 bytes)"},
      {"write_text_file", write_file_checked, too_large},
      {"write_text_file_with_dirs", write_text_file_with_dirs, too_large},
  };
  for (const auto& c : cases) {
    std::string path = tree.path(std::string(c.command) + ".txt");
    ASSERT_TRUE(c.write(path, at).ok()) << c.command;
    EXPECT_EQ(std::filesystem::file_size(path), kMaxWriteBytes);
    // Each command aims at the same over.txt, so the single check after the loop shows that no
    // refused write created it.
    EXPECT_EQ(c.write(tree.path("over.txt"), over).error().message, c.over_text) << c.command;
    EXPECT_FALSE(c.write(tree.path("chars.txt"), three_byte_chars).ok()) << c.command;
  }
  EXPECT_FALSE(std::filesystem::exists(tree.path("over.txt")));
}

TEST(WriteGuards, EveryWriteRefusesProtectedPathsInItsOwnOrder) {
  // Too large and aimed at a protected path at once, so the text that comes back tells which of
  // the two checks ran first.
  const std::string big(kMaxWriteBytes + 1, 'x');
  struct Case {
    // Each case holds a call to be made later, which lets commands with different parameters share
    // one table.
    std::function<Result<Json>()> write;
    std::string failure;
  };
  const Case cases[] = {
      // fs_write_file tests the path first, write_text_file_with_dirs the size first.
      {[&] { return write_file("/etc/x", big); }, "Path is in the system-protected list: /etc/x"},
      {[&] { return write_text_file_with_dirs("/etc/x", big); }, "File too large (52428801 bytes, limit 52428800)"},
      {[] { return write_text_file_with_dirs("/etc/x", "a"); }, "Refusing to write into system path: /etc/x"},
      {[] { return write_text_file_with_dirs("/boot/x", "a"); }, "Refusing to write into system path: /boot/x"},
      {[] { return write_file("/boot/x", "a"); }, "Path is in the system-protected list: /boot/x"},
      {[] { return write_file_checked("/usr/bin/x", "a"); }, "Path is in the system-protected list: /usr/bin/x"},
      {[] { return append_file("/dev/sda", "a"); }, "Path is in the system-protected list: /dev/sda"},
      {[] { return edit_block("/etc/hosts", "a", "b"); }, "Path is in the system-protected list: /etc/hosts"},
      {[] { return create_directory("/sys/x"); }, "Path is in the system-protected list: /sys/x"},
      {[] { return delete_path("/etc/corvina-no-such"); },
       "Path is in the system-protected list: /etc/corvina-no-such"},
      {[] { return copy("/etc/hostname", "/tmp/x"); }, "Path is in the system-protected list: /etc/hostname"},
      {[] { return move("/tmp/corvina-no-such", "/usr/lib/x"); }, "Path is in the system-protected list: /usr/lib/x"},
  };
  // The paths are real system locations, and the expected text shows that the guard stopped the
  // call rather than an error from the system.
  for (const auto& c : cases) EXPECT_EQ(c.write().error().message, c.failure);
}

TEST(WriteGuards, DotDotAndLinksCannotReachProtectedFolders) {
  TempTree tree;
  tree.folder("sub");
  tree.link("etc", "/etc");
  tree.link("new", "/etc/corvina-no-such");
  // At the root, ".." stays at the root, so the path may hold more of them than the tree is deep
  // and still ends in /etc.
  std::string up = tree.path("sub/../../../../../../../../../etc/corvina-no-such");
  // Three ways to the same place: climbing with "..", a link in the middle of the path, and a link
  // as its last part.
  for (const std::string& path : {up, tree.path("etc/corvina-no-such"), tree.path("new")}) {
    EXPECT_EQ(write_file(path, "x").error().message, "Path is in the system-protected list: " + path);
    EXPECT_EQ(write_file_checked(path, "x").error().message, "Path is in the system-protected list: " + path);
    // For "new" the guard of delete_path looks at the link itself, which lies in the temporary
    // tree and passes. The stat after it follows the link, finds no target and gives the other
    // text.
    EXPECT_EQ(delete_path(path).error().message,
              path == tree.path("new") ? "Cannot stat " + path + ": No such file or directory (os error 2)"
                                       : "Path is in the system-protected list: " + path);
  }
  EXPECT_FALSE(std::filesystem::exists("/etc/corvina-no-such"));
}

TEST(Write, ReplacesAtomicallyKeepingPermissionsAndLinks) {
  TempTree tree;
  std::string file = tree.write("keep.txt", "old contents");
  // 0640 differs from the 0644 a new file gets under the common umask of 022, so a replacement
  // that lost the old mode would be noticed.
  chmod(file.c_str(), 0640);
  std::string link = tree.link("link.txt", file);
  ASSERT_TRUE(write_file(file, "new").ok());
  EXPECT_EQ(tree.read("keep.txt"), "new");
  EXPECT_EQ(mode_of(file), 0640u);
  // Writing to a link must change the file it leads to. Replacing the link itself would leave
  // keep.txt with the old text and fail the checks below.
  ASSERT_TRUE(write_file_checked(link, "through the link").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(tree.read("keep.txt"), "through the link");
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(names_in(tree.path()), (std::vector<std::string>{"keep.txt", "link.txt"}));  // no temporary left
}

TEST(Write, FoldersAreCreatedOnlyWhereTheCommandSays) {
  TempTree tree;
  std::string deep = tree.path("a/b/c.txt");
  // This must come first, while a/b is still missing: write_file_checked makes no folders, and the
  // next command creates them.
  EXPECT_EQ(write_file_checked(deep, "x").error().message,
            "Failed to write " + deep + ": No such file or directory (os error 2)");
  ASSERT_TRUE(write_text_file_with_dirs(deep, "x").ok());
  EXPECT_EQ(tree.read("a/b/c.txt"), "x");
  ASSERT_TRUE(write_file(tree.path("d/e/f.txt"), "y").ok());
  EXPECT_EQ(tree.read("d/e/f.txt"), "y");

  tree.write("file", "");
  // The parent file/sub cannot be found because "file" is no folder, so the commands go on to
  // create it and fail there. The two texts differ because only one of them names the folder.
  std::string under_file = tree.path("file/sub/x.txt");
  EXPECT_EQ(write_file(under_file, "x").error().message, "Failed to create parent dir: Not a directory (os error 20)");
  EXPECT_EQ(write_text_file_with_dirs(under_file, "x").error().message,
            "Failed to create parent directory " + tree.path("file/sub") + ": Not a directory (os error 20)");

  // A bare file name lands in the current folder.
  auto previous = std::filesystem::current_path();
  // The current folder belongs to the whole process. The write below uses EXPECT rather than
  // ASSERT, so a failure does not skip the line that restores it.
  std::filesystem::current_path(tree.path("d"));
  EXPECT_TRUE(write_file("bare.txt", "z").ok());
  std::filesystem::current_path(previous);
  EXPECT_EQ(names_in(tree.path("d")), (std::vector<std::string>{"bare.txt", "e"}));
}

TEST(Write, BinaryAndTextAreWrittenUnchanged) {
  TempTree tree;
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. The 7 bytes also hold an invalid UTF-8 byte, a CRLF and a byte order mark, none of which
  // may be changed or refused.
  const std::string bytes("\0\xFF\r\n\xEF\xBB\xBF", 7);
  ASSERT_TRUE(write_file_checked(tree.path("b.bin"), bytes).ok());
  EXPECT_EQ(tree.read("b.bin"), bytes);
  ASSERT_TRUE(write_file_checked(tree.path("empty"), "").ok());
  EXPECT_EQ(tree.read("empty"), "");
}

TEST(Append, AddsAtTheEndAndCreatesTheFile) {
  TempTree tree;
  std::string path = tree.path("log.txt");
  ASSERT_TRUE(append_file(path, "one\n").ok());
  ASSERT_TRUE(append_file(path, "two\n").ok());
  EXPECT_EQ(tree.read("log.txt"), "one\ntwo\n");
  // append_file creates a missing file but not a missing folder.
  std::string missing = tree.path("no/log.txt");
  EXPECT_EQ(append_file(missing, "x").error().message,
            "Failed to open " + missing + ": No such file or directory (os error 2)");
}

TEST(EditBlock, MatchRules) {
  TempTree tree;
  struct Case {
    std::string before;
    std::string old_text;
    std::string new_text;
    std::string after;    // when it succeeds
    std::string failure;  // "{}" stands for the path
  };
  // The match count decides each case. "ab" is found twice in "abab" and is refused, while "aa"
  // counts once in "aaa" and gives "Xa". An empty old_text fits only an empty file: in
  // "h\xC3\xA9llo" it matches 5 + 1 = 6 times. Case matters, and line endings stay as they are.
  const Case cases[] = {
      {"abab", "ab", "X", "", "old_text occurs 2 times in {} \xE2\x80\x94 make it more specific"},
      {"aaa", "aa", "X", "Xa", ""},
      {"", "", "new", "new", ""},
      {"h\xC3\xA9llo", "", "X", "", "old_text occurs 6 times in {} \xE2\x80\x94 make it more specific"},
      {"hello", "HELLO", "X", "", "old_text not found in {}"},
      {"one\r\ntwo\r\n", "two", "2", "one\r\n2\r\n", ""},
      {"keep me", "gone", "X", "", "old_text not found in {}"},
  };
  for (const auto& c : cases) {
    std::string path = tree.write("edit.txt", c.before);
    auto edited = edit_block(path, c.old_text, c.new_text);
    if (c.failure.empty()) {
      // The text after << is evaluated only when the assertion fails, so error() is not called on
      // a success.
      ASSERT_TRUE(edited.ok()) << c.before << ": " << edited.error().message;
      EXPECT_EQ(tree.read("edit.txt"), c.after);
    } else {
      std::string failure = c.failure;
      failure.replace(failure.find("{}"), 2, path);
      EXPECT_EQ(edited.error().message, failure);
      // A refused edit must leave the file as it was.
      EXPECT_EQ(tree.read("edit.txt"), c.before);
    }
  }
  // The byte 0xFF never occurs in valid UTF-8, so the edit stops before any matching.
  std::string bad = tree.write("bad.txt", "\xFF");
  EXPECT_EQ(edit_block(bad, "a", "b").error().message,
            "Failed to read " + bad + ": stream did not contain valid UTF-8");
}

TEST(CreateDirectory, ExistingEmptyAndBlockedPaths) {
  TempTree tree;
  ASSERT_TRUE(create_directory(tree.path("x/y/z")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(tree.path("x/y/z")));
  // A folder that already exists counts as success, and so does an empty path, but a file in the
  // way is an error.
  EXPECT_TRUE(create_directory(tree.path("x/y")).ok());
  EXPECT_TRUE(create_directory("").ok());
  std::string file = tree.write("file", "");
  EXPECT_EQ(create_directory(file).error().message, "Failed to create " + file + ": File exists (os error 17)");
}

TEST(DeletePath, FilesFoldersAndLinks) {
  TempTree tree;
  tree.write("tree/a/b/c.txt", "x");
  std::string kept = tree.write("kept/inside.txt", "stays");
  // This link points out of the folder that is about to be deleted. Its target must survive, which
  // the read of kept/inside.txt shows after the deletions.
  tree.link("tree/link-out", tree.path("kept"));
  std::string folder_link = tree.link("folder-link", tree.path("kept"));
  std::string file_link = tree.link("file-link", kept);

  ASSERT_TRUE(delete_path(tree.path("tree")).ok());
  EXPECT_FALSE(std::filesystem::exists(tree.path("tree")));
  ASSERT_TRUE(delete_path(folder_link).ok());
  ASSERT_TRUE(delete_path(file_link).ok());
  EXPECT_EQ(tree.read("kept/inside.txt"), "stays");
  // Only "kept" remains, so both links were removed as links.
  EXPECT_EQ(names_in(tree.path()), std::vector<std::string>{"kept"});
  ASSERT_TRUE(delete_path(kept).ok());
  EXPECT_EQ(delete_path(kept).error().message, "Cannot stat " + kept + ": No such file or directory (os error 2)");
}

TEST(Copy, ReplacesTheDestinationAndNeverEmptiesItsSource) {
  TempTree tree;
  std::string src = tree.write("src.txt", "twelve bytes");
  // The old contents are longer than the new ones, so a copy that did not cut the file to its new
  // length would leave a tail behind.
  std::string dst = tree.write("dst.txt", "old and longer contents");
  EXPECT_EQ(copy(src, dst).value(), Json(12));
  EXPECT_EQ(tree.read("dst.txt"), "twelve bytes");

  std::string same_by_link = tree.link("alias.txt", src);
  std::filesystem::create_hard_link(src, tree.path("hard.txt"));
  // Four names for the source itself: the same path, a symbolic link, a hard link and a path with
  // "./". Emptying the destination before reading would destroy the source in each case.
  for (const std::string& onto : {src, same_by_link, tree.path("hard.txt"), tree.path("./src.txt")}) {
    EXPECT_EQ(copy(src, onto).value(), Json(12)) << onto;
    EXPECT_EQ(tree.read("src.txt"), "twelve bytes") << onto;
  }

  std::string folder = tree.folder("folder");
  EXPECT_EQ(copy(folder, tree.path("x")).error().message,
            "Failed to copy " + folder + " \xE2\x86\x92 " + tree.path("x") + ": Is a directory (os error 21)");
  EXPECT_EQ(copy(src, "/etc/corvina-no-such").error().message,
            "Path is in the system-protected list: /etc/corvina-no-such");
  EXPECT_FALSE(std::filesystem::exists("/etc/corvina-no-such"));
}

TEST(Move, RenamesAndReplaces) {
  TempTree tree;
  std::string src = tree.write("a.txt", "a");
  std::string dst = tree.write("b.txt", "b");
  ASSERT_TRUE(move(src, dst).ok());
  EXPECT_EQ(tree.read("b.txt"), "a");
  EXPECT_FALSE(std::filesystem::exists(src));
  // A folder takes the extra guard in move, which must let an ordinary one through.
  ASSERT_TRUE(move(tree.folder("dir"), tree.path("renamed")).ok());
  EXPECT_TRUE(std::filesystem::is_directory(tree.path("renamed")));
  // The source was renamed away above, so this second move finds nothing to rename.
  EXPECT_EQ(move(src, dst).error().message,
            "Failed to move " + src + " \xE2\x86\x92 " + dst + ": No such file or directory (os error 2)");
}

// A write that fails part-way must leave the file that was there byte for byte.
void expect_failed_write_keeps_original(const TempTree& tree, const std::string& path, std::size_t failing_size) {
  const std::string original = tree.read_file(path);
  const std::string replacement(failing_size, 'n');
  // The three commands have the same signature, so they can share one list of function pointers.
  for (auto write : {write_file, write_file_checked, write_text_file_with_dirs}) {
    auto written = write(path, replacement);
    ASSERT_FALSE(written.ok());
    // Only the start of the text is compared, because the system's reason differs between the
    // callers.
    EXPECT_TRUE(written.error().message.starts_with("Failed to write " + path + ": ")) << written.error().message;
    EXPECT_EQ(tree.read_file(path), original);
  }
  // "original" occurs once, so the edit gets past the matching and fails only when it writes the
  // result.
  auto edited = edit_block(path, "original", replacement);
  ASSERT_FALSE(edited.ok());
  EXPECT_EQ(tree.read_file(path), original);
  auto folder = std::filesystem::path(path).parent_path();
  EXPECT_EQ(names_in(folder), std::vector<std::string>{std::filesystem::path(path).filename()});
}

TEST(FailedWrite, FileSizeLimitReachedPartWay) {
  TempTree tree;
  std::string path = tree.write("limited/file.txt", "the original contents\n");
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
  struct rlimit limited = previous;
  // Only the soft limit is lowered, so the process may raise it again without special rights. A
  // write of 256 KiB then has to fail at 64 KiB.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  expect_failed_write_keeps_original(tree, path, 256 * 1024);
  // A failed ASSERT in the helper returns only from the helper, so the limit and the signal
  // handler are restored even then. The limit goes first, while the signal is still ignored.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, old_handler);
}

TEST(FailedWrite, FullDisk) {
  TempTree tree;
  std::string mount_point = tree.folder("tiny");
  // Mounting needs rights that a normal user lacks, so the test is skipped without them. The 128
  // KiB file system holds the original file but not the 512 KiB replacement.
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Used as a scope guard: its deleter unmounts when the test ends. It is declared after the tree
  // and so runs first, before the tree is cleaned up.
  std::unique_ptr<const char, void (*)(const char*)> unmount(mount_point.c_str(), [](const char* at) { umount(at); });
  std::string path = tree.write("tiny/file.txt", "the original contents\n");
  expect_failed_write_keeps_original(tree, path, 512 * 1024);
}

TEST(FailedWrite, UnwritableFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempTree tree;
  std::string path = tree.write("locked/file.txt", "the original contents\n");
  // Without write permission on the folder no new file can be created in it, so even 16 bytes are
  // enough to make the write fail.
  chmod(tree.path("locked").c_str(), 0555);
  expect_failed_write_keeps_original(tree, path, 16);
  // Write permission comes back so that the tree's files can be removed afterwards.
  chmod(tree.path("locked").c_str(), 0755);
}

TEST(FailedWrite, ReadOnlyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempTree tree;
  std::string path = tree.write("read-only.txt", "the original contents\n");
  // The folder stays writable, so renaming a new file over this one would be allowed. The refusal
  // has to come from the file's own permissions, for writing and copying alike.
  chmod(path.c_str(), 0444);
  EXPECT_EQ(write_file(path, "x").error().message, "Failed to write " + path + ": Permission denied (os error 13)");
  EXPECT_EQ(copy(tree.write("other.txt", "x"), path).error().message,
            "Failed to copy " + tree.path("other.txt") + " \xE2\x86\x92 " + path + ": Permission denied (os error 13)");
  EXPECT_EQ(tree.read_file(path), "the original contents\n");
}

}  // namespace
}  // namespace corvina::files
