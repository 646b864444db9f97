/*
 * Checks bookmark reading, the install locale, the UTF-8 helpers and URL opening, partly through a
 * TestDispatcher filled by register_commands and partly by direct calls. The surroundings are
 * faked: TempDir holds the files, ScopedEnv redirects HOME, XDG_CONFIG_HOME or PATH, and
 * FakeLauncher combines the two to take the place of xdg-open. Destructors undo this in reverse
 * order of declaration, so a variable declared after its folder is restored before the folder
 * goes. Environment variables and the working folder belong to the whole process, so these tests
 * cannot share one process with others running at the same time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../testing/test_dispatcher.h"
#include "bookmarks.h"
#include "desktop_commands.h"
#include "install_locale.h"
#include "utf8.h"
#include "whole_file.h"

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;

// Owns a new folder for one scope; the destructor removes it with everything in it, so path() is
// of use only while the object lives.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string of our own.
    std::string pattern = (fs::temp_directory_path() / "corvina-desktop-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Creates the parent folders first, because ofstream does not. Binary mode keeps the bytes as
// given, and the temporary stream closes at the end of its statement, so the file is complete on
// return.
void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv and unsetenv may invalidate what getenv returned. A
    // variable that was not set leaves old_ empty, and the destructor then unsets it again instead
    // of leaving an empty value.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// Of the bar's thirteen entries four give a bookmark: the first three and the one inside the
// unnamed folder. "Capitals" is expected to be dropped although its scheme is https in upper case,
// and "Example again" because its address came earlier.
constexpr std::string_view kChromeFile = R"json({
  "checksum": "0", "version": 1,
  "roots": {
    "bookmark_bar": {"type": "folder", "name": "Bookmarks bar", "children": [
      {"type": "url", "name": "Example", "url": "https://example.com/"},
      {"type": "url", "url": "http://no-name.example/"},
      {"type": "url", "name": "", "url": "https://empty-name.example/"},
      {"type": "url", "name": "Script", "url": "javascript:alert(1)"},
      {"type": "url", "name": "Local", "url": "file:///etc/passwd"},
      {"type": "url", "name": "Capitals", "url": "HTTPS://caps.example/"},
      {"type": "url", "name": "No address"},
      {"type": "folder", "children": [{"type": "url", "name": "In unnamed", "url": "https://unnamed.example/"}]},
      {"name": "No type", "url": "https://no-type.example/"},
      {"type": 7, "url": "https://number-type.example/"},
      {"type": "separator", "url": "https://separator.example/"},
      {"type": "folder", "name": "Children not a list", "children": {"type": "url", "url": "https://x.example/"}},
      "not a node"
    ]},
    "other": {"type": "folder", "name": "Other bookmarks", "children": [
      {"type": "folder", "name": "Work", "children": [
        {"type": "url", "name": "Docs", "url": "https://docs.example/"},
        {"type": "url", "name": "Example again", "url": "https://example.com/"}
      ]}
    ]},
    "synced": {"type": "folder", "name": "Mobile bookmarks", "children": [
      {"type": "url", "name": "Phone", "url": "https://phone.example/"}
    ]}
  }
})json";

// Roots in another order than the walk's; the "other" root is itself a bookmark.
constexpr std::string_view kEdgeFile = R"json({
  "roots": {
    "synced": {"type": "folder", "name": "Mobile", "children": [
      {"type": "url", "name": "Edge phone", "url": "https://edge-phone.example/"}
    ]},
    "bookmark_bar": {"type": "folder", "name": "Favorites bar", "children": [
      {"type": "url", "name": "Same as Chrome", "url": "https://example.com/"},
      {"type": "url", "name": "Edge only", "url": "https://edge.example/?q=1&r=\u00f8"}
    ]},
    "other": {"type": "url", "name": "Root bookmark", "url": "https://root.example/"},
    "workspaces": {"type": "folder", "name": "Ignored root", "children": [
      {"type": "url", "name": "Ignored", "url": "https://ignored.example/"}
    ]}
  }
})json";

// The order is Chrome before Edge, then bar, other, synced, whatever the order in the file: "Edge
// phone" comes last though its root is first in kEdgeFile. An address is listed once across both
// browsers, so "Same as Chrome" is absent. The folder text starts with a fixed label for the root,
// followed by the folders' own names; a root that is itself a bookmark has the label alone, and an
// unnamed folder adds an empty part after the separator.
constexpr std::string_view kExpectedBookmarks = R"json([
{"title":"Example","url":"https://example.com/","folder":"Bookmarks bar / Bookmarks bar","browser":"Chrome"},
{"title":"http://no-name.example/","url":"http://no-name.example/","folder":"Bookmarks bar / Bookmarks bar","browser":"Chrome"},
{"title":"https://empty-name.example/","url":"https://empty-name.example/","folder":"Bookmarks bar / Bookmarks bar","browser":"Chrome"},
{"title":"In unnamed","url":"https://unnamed.example/","folder":"Bookmarks bar / Bookmarks bar / ","browser":"Chrome"},
{"title":"Docs","url":"https://docs.example/","folder":"Other bookmarks / Other bookmarks / Work","browser":"Chrome"},
{"title":"Phone","url":"https://phone.example/","folder":"Mobile bookmarks / Mobile bookmarks","browser":"Chrome"},
{"title":"Edge only","url":"https://edge.example/?q=1&r=ø","folder":"Bookmarks bar / Favorites bar","browser":"Edge"},
{"title":"Root bookmark","url":"https://root.example/","folder":"Other bookmarks","browser":"Edge"},
{"title":"Edge phone","url":"https://edge-phone.example/","folder":"Mobile bookmarks / Mobile","browser":"Edge"}
])json";

// Parsing and dumping again removes the literal's line breaks, leaving compact text to compare
// with.
std::string expected_bookmarks() { return Json::parse(kExpectedBookmarks).dump(); }

TEST(DesktopBookmarks, BothBrowsersFromTheConfigurationFolder) {
  TempDir config;
  write_file(config.path() / "google-chrome/Default/Bookmarks", kChromeFile);
  write_file(config.path() / "microsoft-edge/Default/Bookmarks", kEdgeFile);
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  TestDispatcher host(register_commands);
  EXPECT_EQ(outcome(host.call("read_browser_bookmarks")), expected_bookmarks());
}

TEST(DesktopBookmarks, ConfigurationFolderFromHomeWhenXdgIsUnsetOrRelative) {
  TempDir home;
  write_file(home.path() / ".config/microsoft-edge/Default/Bookmarks", kEdgeFile);
  ScopedEnv home_env("HOME", home.path().c_str());
  TestDispatcher host(register_commands);
  // The relative path must be ignored just like the unset variable, so both passes end at
  // HOME/.config. The cast gives the list one element type, which a bare nullptr beside a literal
  // would not.
  for (const char* xdg : {static_cast<const char*>(nullptr), "relative/config"}) {
    ScopedEnv xdg_env("XDG_CONFIG_HOME", xdg);
    auto reply = host.call("read_browser_bookmarks");
    ASSERT_TRUE(reply) << reply.error().message;
    // Two from the bar, the root bookmark and the phone entry. "Same as Chrome" counts here
    // because no Chrome file has claimed its address, and the "workspaces" root is not walked.
    ASSERT_EQ(reply->size(), 4u);
    EXPECT_EQ((*reply)[0]["url"], "https://example.com/");
    EXPECT_EQ((*reply)[0]["browser"], "Edge");
  }
}

TEST(DesktopBookmarks, NoConfigurationFolderAtAll) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  TestDispatcher host(register_commands);
  // Having no folder to look in is a failure, unlike a missing file, which gives an empty list.
  // The text names a Windows variable on this platform too and is compared word for word.
  EXPECT_EQ(outcome(host.call("read_browser_bookmarks")), "error: LOCALAPPDATA env var not set");
}

TEST(DesktopBookmarks, UnusableFilesAreSkipped) {
  TempDir dir;
  const std::string one_bookmark =
      R"({"roots":{"other":{"type":"folder","name":"O","children":[{"type":"url","name":"K","url":"https://kept.example/"}]}}})";
  std::string deep = R"({"roots":{"bookmark_bar":{"type":"folder","name":"B","children":)";
  // Well-formed JSON whose only trouble is its depth: a reader that recursed once per bracket
  // could run out of stack here.
  deep += std::string(100000, '[') + std::string(100000, ']') + "}}}";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"deep", deep},
      {"not-json", "{\"roots\": {"},
      {"not-utf8", "{\"roots\":{\"other\":{\"type\":\"url\",\"name\":\"\xff\",\"url\":\"https://bad.example/\"}}}"},
      {"not-an-object", "[1, 2]"},
      {"roots-not-an-object", R"({"roots": ["bookmark_bar"]})"},
      {"empty", ""},
  };
  fs::create_directories(dir.path() / "a-folder");
  write_file(dir.path() / "kept", one_bookmark);
  std::vector<BookmarkSource> sources = {{dir.path() / "missing", "Chrome"}, {dir.path() / "a-folder", "Chrome"}};
  for (const auto& [name, text] : files) {
    write_file(dir.path() / name, text);
    sources.push_back({dir.path() / name, "Chrome"});
  }
  // The usable file comes last, so reading must carry on past every bad source to reach it.
  sources.push_back({dir.path() / "kept", "Edge"});
  EXPECT_EQ(read_bookmarks(sources).dump(),
            R"([{"title":"K","url":"https://kept.example/","folder":"Other bookmarks / O","browser":"Edge"}])");
  // With only bad sources left the result is an empty list, not an error.
  sources.pop_back();
  EXPECT_EQ(read_bookmarks(sources).dump(), "[]");
}

TEST(DesktopBookmarks, DeepButReasonableFolderTreesAreRead) {
  TempDir dir;
  constexpr int kLevels = 200;  // two containers a level: well inside the reader's limit
  std::string tree = R"({"roots":{"bookmark_bar":{"type":"folder","name":"B","children":[)";
  for (int i = 0; i < kLevels; ++i) tree += R"({"type":"folder","name":"f","children":[)";
  tree += R"({"type":"url","name":"Deep","url":"https://deep.example/"})";
  for (int i = 0; i < kLevels; ++i) tree += "]}";
  // Each level opened an object and a list, closed by "]}" above; this closes B's list, B, the
  // roots and the file's object.
  tree += "]}}}";
  write_file(dir.path() / "Bookmarks", tree);
  Json items = read_bookmarks({{dir.path() / "Bookmarks", "Chrome"}});
  ASSERT_EQ(items.size(), 1u);
  std::string folder = "Bookmarks bar / B";
  for (int i = 0; i < kLevels; ++i) folder += " / f";
  EXPECT_EQ(items[0]["folder"], folder);
}

TEST(DesktopInstallLocale, FileContents) {
  struct Case {
    std::optional<std::string> contents;  // nullopt: no file
    std::optional<std::string> expected;
  };
  // Only "nb" and "en" count, compared without regard to case after trimming; a region suffix or
  // invalid UTF-8 makes the whole content unusable.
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
    // A new folder for each case, so the last one, which writes nothing, cannot find an earlier
    // case's file.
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
  fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "install-locale.cfg";
  // A file already there would spoil the null answer below and be overwritten and removed by this
  // test.
  ASSERT_FALSE(fs::exists(beside));
  EXPECT_EQ(outcome(host.call("get_install_locale")), "null");
  write_file(beside, "EN\n");
  // The same host answered null a moment ago, so the command has to look at the file again on each
  // call.
  EXPECT_EQ(outcome(host.call("get_install_locale")), "\"en\"");
  fs::remove(beside);
  // Done before `unrelated` is destroyed; otherwise the process would be left standing in a
  // removed folder.
  fs::current_path(previous);
}

TEST(DesktopUtf8, Utf16LengthCountsPairsOutsideTheBasicPlane) {
  EXPECT_EQ(utf16_length(""), 0u);
  // One, two and three UTF-8 bytes, but one UTF-16 unit each: 6 bytes give 3. Below, a four-byte
  // character takes two units and the x one, again 3.
  EXPECT_EQ(utf16_length("a\u00e9\u20ac"), 3u);
  EXPECT_EQ(utf16_length("\U0001F600x"), 3u);
}

TEST(DesktopUtf8, StrictValidation) {
  // In order: an overlong slash, a surrogate, a value above U+10FFFF, a sequence cut short, a lone
  // continuation byte, and a byte UTF-8 does not use.
  for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff"})
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  // The last text needs its explicit length, or it would end at the NUL and test only "a".
  for (std::string_view good : {std::string_view(), std::string_view("plain"), std::string_view("\u00e9\u20ac\U0001F600"), std::string_view("a\0b", 3)})
    EXPECT_TRUE(is_valid_utf8(good));
}


// A stand-in for xdg-open, first on PATH, that records the arguments it was given.
class FakeLauncher {
 public:
  // The old PATH stays behind the new folder because the script still has to find mv.
  FakeLauncher() : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH")).c_str()) {
    const fs::path script = dir_.path() / "xdg-open";
    // Writes to a side file and renames it, so whoever sees the record sees it whole. The NUL
    // after each argument keeps the boundaries visible even when an argument holds spaces.
    write_file(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_.string() + ".part' && mv '" +
                           record_.string() + ".part' '" + record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  // The arguments of the launcher's run, NUL after each, or nullopt when it did not run in time.
  std::optional<std::string> wait_for_arguments() {
    // 200 waits of 50 ms, so about ten seconds at most; the launcher runs detached and may finish
    // after the command has replied.
    for (int i = 0; i < 200 && !fs::exists(record_); ++i) usleep(50'000);
    return read_whole_file(record_);
  }
  bool ran() const { return fs::exists(record_); }

 private:
  // Declaration order matters: record_ and path_ are built from dir_, and on destruction PATH is
  // restored before the folder is removed.
  TempDir dir_;
  fs::path record_ = dir_.path() / "arguments";
  ScopedEnv path_;
};

TEST(DesktopExternalUrl, RefusedCharactersNameTheFirstOne) {
  FakeLauncher launcher;
  TestDispatcher host(register_commands);
  for (char refused : std::string_view("\n\r\"$'();\\`")) {
    // The closing quote is refused too, so for "$" the text holds two refused characters and the
    // message must name "$", the earlier one.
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
    // The wording after the prefix is left open, but there must be some.
    EXPECT_GT(reply.error().message.size(), std::string_view("Invalid URL: ").size());
  }
  EXPECT_FALSE(launcher.ran());
}

TEST(DesktopExternalUrl, AcceptedTextReachesTheLauncherUnchanged) {
  for (std::string url : {"HTTPS://Example.COM/Path?a=1&b=%20c d#Top", "http://b\u00fccher.example/\u00f8?x=<y>|^"}) {
    // New for each address: a record left by the first would end the second wait at once with the
    // wrong text.
    FakeLauncher launcher;
    TestDispatcher host(register_commands);
    EXPECT_EQ(outcome(host.call("open_external_url", {{"url", url}})), "null");
    // Equality with one trailing NUL proves a single argument, with the capitals, the space and
    // the non-ASCII letters as they were sent.
    EXPECT_EQ(launcher.wait_for_arguments(), url + '\0');
  }
}

TEST(DesktopExternalUrl, LauncherThatCannotStart) {
  TempDir empty;
  // Replaces PATH entirely, so no xdg-open can be found, not even an installed one.
  ScopedEnv path("PATH", empty.path().c_str());
  TestDispatcher host(register_commands);
  EXPECT_EQ(outcome(host.call("open_external_url", {{"url", "https://example.com/"}})),
            "error: Failed to open browser: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace corvina::desktop
