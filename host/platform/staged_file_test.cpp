/*
 * Checks atomic replacement on real files in a temporary folder. Most checks come in pairs: what
 * the target now holds, and which names the folder contains, so a leftover temporary file fails
 * the test. Bodies that write text or fail half-way stand in for callers of replace_file, while
 * the last test drives a StagedFile step by step.
 */
#include "staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../testing/scratch_folder.h"

namespace corvina::platform {
namespace {
namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted for comparison. Hidden names are
  // listed too, which is how a leftover temporary file would show.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const fs::path& file) {
  struct stat info {};
  stat(file.c_str(), &info);
  // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
  return info.st_mode & 07777;
}

// The body keeps only a view, so the text must outlive it; the callers pass literals.
WriteBody writes(std::string_view text) {
  return [text](int fd) { return write_all(fd, text); };
}

TEST(ReplaceFile, CreatesAndReplacesLeavingOnlyTheTarget) {
  TempDir dir;
  const fs::path target = dir.path() / "notes.txt";
  ASSERT_TRUE(replace_file(target, writes("first"), {}).ok());
  EXPECT_EQ(read(target), "first");
  ASSERT_TRUE(replace_file(target, writes("second"), {.mode = 0640}).ok());
  EXPECT_EQ(read(target), "second");
  EXPECT_EQ(mode_of(target), 0640u);
  // An empty span means no write call at all, yet the old content must still give way to an empty
  // file.
  ASSERT_TRUE(write_file_replacing(target, std::span<const uint8_t>(), 0600).ok());
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"notes.txt"});
}

TEST(ReplaceFile, AFailurePartWayKeepsTheOldFileAndItsError) {
  TempDir dir;
  const fs::path target = dir.path() / "keep.txt";
  write_file(target, "old");
  auto failed = replace_file(target,
                             [](int fd) -> Result<void> {
                               // These bytes go to the temporary file, so the target must still
                               // read "old" afterwards.
                               TRY_VOID(write_all(fd, "half"));
                               return fail("the source ended early");
                             },
                             {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "the source ended early");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.txt"});
}

TEST(ReplaceFile, SystemFailuresAreOsErrorTexts) {
  TempDir dir;
  // Fails when the temporary file is created, since its folder is the target's missing parent.
  auto missing_folder = replace_file(dir.path() / "absent" / "x", writes("x"), {});
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().message, "No such file or directory (os error 2)");

  // A rename cannot put a file where a folder with contents is.
  write_file(dir.path() / "folder" / "inside", "x");
  // Here the staging succeeds and only the final rename fails, so the temporary file has to be
  // cleaned up afterwards.
  auto onto_folder = replace_file(dir.path() / "folder", writes("x"), {});
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
}

TEST(StagedFile, CommitsUnderTheFinalNameOrLeavesNothing) {
  TempDir dir;
  {
    // Leaving this scope without a commit runs the destructor, which must remove the file.
    auto dropped = StagedFile::create(dir.path());
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(dropped->write("never seen").ok());
    EXPECT_EQ(mode_of(dropped->path()), 0600u);
  }
  EXPECT_TRUE(names_in(dir.path()).empty());

  auto staged = StagedFile::create(dir.path());
  ASSERT_TRUE(staged.ok());
  ASSERT_TRUE(staged->write("part one, ").ok());
  ASSERT_TRUE(staged->write("part two").ok());
  ASSERT_TRUE(staged->set_mode(0700).ok());
  ASSERT_TRUE(staged->commit(dir.path() / "installer").ok());
  EXPECT_EQ(read(dir.path() / "installer"), "part one, part two");
  EXPECT_EQ(mode_of(dir.path() / "installer"), 0700u);
  // The commit gave up the descriptor, so a later write is refused before reaching the system.
  EXPECT_EQ(staged->write("late").error().message, "the file is already closed");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"installer"});
}

}  // namespace
}  // namespace corvina::platform
