/*
 * Checks whole-file reads against a ten-byte file, failing paths, a pipe, endless and sizeless
 * system files, and a reused buffer. The bound cases run both readers on the same input, because
 * they differ only once the file is longer than the bound.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../testing/scratch_folder.h"
#include "unique_fd.h"

namespace corvina::platform {
namespace {
namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

TEST(WholeFile, BoundStopsOneBytePastItAndOptionalReadsRefuse) {
  TempDir dir;
  const fs::path file = dir.path() / "ten.txt";
  write_file(file, "0123456789");
  struct Case {
    std::optional<uint64_t> bound;
    std::string read;                  // what read_file answers
    std::optional<std::string> whole;  // what read_whole_file answers
  };
  const Case cases[] = {
      {std::nullopt, "0123456789", "0123456789"},
      {10, "0123456789", "0123456789"},
      {9, "0123456789", std::nullopt},
      {4, "01234", std::nullopt},
      {0, "0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = read_file(file, c.bound);
    ASSERT_TRUE(read.ok());
    // 99 stands for no bound in the failure message.
    EXPECT_EQ(*read, c.read) << c.bound.value_or(99);
    EXPECT_EQ(read_whole_file(file, c.bound), c.whole) << c.bound.value_or(99);
  }
}

TEST(WholeFile, FailuresAndFilesWithoutEnd) {
  TempDir dir;
  EXPECT_EQ(read_file(dir.path() / "absent").error().message, "No such file or directory (os error 2)");
  // A folder can be opened for reading; the error comes from the read itself.
  EXPECT_EQ(read_file(dir.path()).error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read_whole_file(dir.path() / "absent"), std::nullopt);

  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(read_file(pipe).value(), "");  // no writer: empty at once instead of waiting

  // The buffer starts at 65,536 bytes, and doubling is cut to the cap of 100,001.
  auto endless = read_file("/dev/zero", 100000);
  ASSERT_TRUE(endless.ok());
  EXPECT_EQ(endless->size(), 100001u);
  EXPECT_GT(read_file("/proc/self/status").value().size(), 0u);  // reports no size, yet has contents
}

TEST(WholeFile, ReadToEndReusesTheBufferAndGrowsFromAnySize) {
  TempDir dir;
  const fs::path file = dir.path() / "text";
  const std::string text(300000, 'x');
  write_file(file, text);
  std::string buffer = "earlier contents that are dropped";
  UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // From one byte the buffer doubles past 262,144 to 524,288, then shrinks to the 300,000 bytes
  // read.
  ASSERT_TRUE(read_to_end(fd.get(), buffer, std::nullopt, 1).ok());
  EXPECT_EQ(buffer, text);
}

}  // namespace
}  // namespace corvina::platform
