/*
 * Drives open_external_url through a real dispatcher while a shell script named xdg-open stands
 * first on PATH, so no browser opens and the arguments can be read back from a file. Refused texts
 * are checked by their failure text and by the absence of that record, accepted ones by its
 * content. The fake launcher has to be in place before the call.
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

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

class FakeLauncher {
 public:
  // The script's folder goes before the inherited PATH, so this xdg-open wins while the script
  // itself still finds mv.
  FakeLauncher() : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH")).c_str()) {
    const fs::path script = dir_.path() / "xdg-open";
    // The arguments go to a .part file that is then renamed, so a record that exists is complete.
    // The NUL after each argument marks its end even when it holds spaces.
    write_file(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_.string() + ".part' && mv '" + record_.string() +
                           ".part' '" + record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  // The arguments of the launcher's run, NUL after each, or nullopt when it did not run in time.
  std::optional<std::string> wait_for_arguments() {
    // 200 rounds of 50 ms, so it waits up to 10 seconds.
    for (int i = 0; i < 200 && !fs::exists(record_); ++i) usleep(50'000);
    return platform::read_whole_file(record_);
  }
  bool ran() const { return fs::exists(record_); }

 private:
  // The order matters: record_ and path_ are built from dir_, and path_ is destroyed before the
  // folder it names.
  TempDir dir_;
  fs::path record_ = dir_.path() / "arguments";
  ScopedEnv path_;
};

TEST(DesktopExternalUrl, RefusedCharactersNameTheFirstOne) {
  FakeLauncher launcher;
  TestDispatcher host(register_commands);
  for (char refused : std::string_view("\n\r\"$'();\\`")) {
    // The closing ' is refused too: with $ the text holds $ and then ', and the failure must name
    // $.
    std::string url = std::string("https://example.com/a?q=x") + refused + "y'";
    EXPECT_EQ(outcome(host.call("open_external_url", {{"url", url}})),
              std::string("error: Refusing to open URL containing unsafe character '") + refused + "'")
        << url;
  }
  EXPECT_FALSE(launcher.ran());
}

TEST(DesktopExternalUrl, OnlyWebSchemes) {
  FakeLauncher launcher;
  TestDispatcher host(register_commands);
  // HTTPX shows that starting with "http" is not enough, and that the scheme is reported in lower
  // case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mailto:someone@example.com", "mailto"},
      {"file:///etc/passwd", "file"},
      {"javascript:alert(1)", "javascript"},  // the scheme is checked before the characters
      {"ftp://example.com/", "ftp"},
      {"data:text/html,hello", "data"},
      {"HTTPX://example.com/", "httpx"},
      {"chrome://settings", "chrome"},
  };
  for (const auto& [url, scheme] : cases)
    EXPECT_EQ(outcome(host.call("open_external_url", {{"url", url}})),
              "error: Only http(s) URLs are allowed, got '" + scheme + "'");
  EXPECT_FALSE(launcher.ran());
}

TEST(DesktopExternalUrl, TextsThatAreNoUrl) {
  FakeLauncher launcher;
  TestDispatcher host(register_commands);
  for (std::string url : {"/help", "", "example.com", "http://", "https://exa mple.com/"}) {
    auto reply = host.call("open_external_url", {{"url", url}});
    ASSERT_FALSE(reply) << url;
    EXPECT_TRUE(reply.error().message.starts_with("Invalid URL: ")) << reply.error().message;
    EXPECT_GT(reply.error().message.size(), std::string_view("Invalid URL: ").size());
  }
  EXPECT_FALSE(launcher.ran());
}

TEST(DesktopExternalUrl, AcceptedTextReachesTheLauncherUnchanged) {
  for (std::string url : {"HTTPS://Example.COM/Path?a=1&b=%20c d#Top", "http://b\u00fccher.example/\u00f8?x=<y>|^"}) {
    // A fresh launcher for each text, so the first record cannot pass for the second.
    FakeLauncher launcher;
    TestDispatcher host(register_commands);
    EXPECT_EQ(outcome(host.call("open_external_url", {{"url", url}})), "null");
    // A single NUL at the very end means the text arrived as one argument, its space and &
    // included.
    EXPECT_EQ(launcher.wait_for_arguments(), url + '\0');
  }
}

TEST(DesktopExternalUrl, LauncherThatCannotStart) {
  // With only an empty folder on PATH the search for xdg-open ends in ENOENT, error 2.
  TempDir empty;
  ScopedEnv path("PATH", empty.path().c_str());
  TestDispatcher host(register_commands);
  EXPECT_EQ(outcome(host.call("open_external_url", {{"url", "https://example.com/"}})),
            "error: Failed to open browser: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvina::desktop
