/*
 * Checks which contents of install-locale.cfg give "nb", "en" or nothing, first by reading scratch
 * folders directly, then through get_install_locale, which looks in the folder of the running test
 * binary. The second test therefore writes a real file there and removes it again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../platform/whole_file.h"
#include "../testing/scratch_folder.h"
#include "../testing/test_dispatcher.h"
#include "desktop_commands.h"
#include "install_locale.h"

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

TEST(DesktopInstallLocale, FileContents) {
  struct Case {
    std::optional<std::string> contents;  // nullopt: no file
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nb", "nb"},
      {"en", "en"},
      {" NB\n", "nb"},
      {"\tEn\r\n", "en"},
      {"\u00a0nb\u3000", "nb"},  // white space beyond ASCII is trimmed too
      {"nb-NO", std::nullopt},
      {"\xef\xbb\xbfnb", std::nullopt},  // a byte-order mark is not white space
      {"n b", std::nullopt},
      {"sv", std::nullopt},
      {"", std::nullopt},
      {"nb\xff", std::nullopt},
      {"\xe2\x84\xaa", std::nullopt},  // the Kelvin sign
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the case without a file cannot find an earlier one's.
    TempDir dir;
    if (c.contents) write_file(dir.path() / "install-locale.cfg", *c.contents);
    EXPECT_EQ(read_install_locale(dir.path()), c.expected) << c.contents.value_or("(no file)");
  }
}

TEST(DesktopInstallLocale, CommandReadsBesideTheExecutable) {
  TempDir unrelated;
  write_file(unrelated.path() / "install-locale.cfg", "nb");
  // The working folder is not where the file is looked for.
  fs::path previous = fs::current_path();
  fs::current_path(unrelated.path());
  TestDispatcher host(register_commands);
  // The link leads to the test binary itself, whatever the working folder is.
  fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "install-locale.cfg";
  // A file already there would spoil the null expected next.
  ASSERT_FALSE(fs::exists(beside));
  EXPECT_EQ(outcome(host.call("get_install_locale")), "null");
  write_file(beside, "EN\n");
  // The same host now answers differently, so the file is read at each call and not remembered.
  EXPECT_EQ(outcome(host.call("get_install_locale")), "\"en\"");
  fs::remove(beside);
  // Leaves the scratch folder before `unrelated` goes out of scope.
  fs::current_path(previous);
}

}  // namespace
}  // namespace corvina::desktop
