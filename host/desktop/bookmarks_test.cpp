/*
 * Runs the bookmark reader on files written to temporary folders, partly through the registered
 * command and partly by calling `read_bookmarks` with chosen sources. The command tests point
 * XDG_CONFIG_HOME and HOME at such a folder before the call, because the command looks the
 * variables up each time it runs. Those variables belong to the whole process, so these tests must
 * not run in parallel threads. The direct tests need no environment and cover damaged and deeply
 * nested files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../testing/scratch_folder.h"
#include "../testing/test_dispatcher.h"
#include "bookmarks.h"
#include "desktop_commands.h"

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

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

// The folder starts with the walk's fixed label for the root, and each folder node then adds its
// own name; hence "Bookmarks bar / Bookmarks bar" for Chrome and "Bookmarks bar / Favorites bar"
// for Edge. The unnamed folder adds an empty name and leaves a trailing " / ". "Root bookmark" is
// no folder, so it keeps the bare label. Edge's entries follow the walk's order of bar, other,
// synced, not the file's.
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

// Parsing and dumping again removes the line breaks of the readable text above, so that it can be
// compared as a string with the command's compact output.
std::string expected_bookmarks() { return Json::parse(kExpectedBookmarks).dump(); }

TEST(DesktopBookmarks, BothBrowsersFromTheConfigurationFolder) {
  TempDir config;
  write_file(config.path() / "google-chrome/Default/Bookmarks", kChromeFile);
  write_file(config.path() / "microsoft-edge/Default/Bookmarks", kEdgeFile);
  // An absolute XDG_CONFIG_HOME wins over HOME, so the user's real configuration is not read here.
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  TestDispatcher host(register_commands);
  EXPECT_EQ(outcome(host.call("read_browser_bookmarks")), expected_bookmarks());
}

// A relative path fails the test for a leading slash and is treated like an unset variable, so
// both rounds must end up in HOME's .config folder. One dispatcher serves both, as nothing about
// the folder is kept between calls.
TEST(DesktopBookmarks, ConfigurationFolderFromHomeWhenXdgIsUnsetOrRelative) {
  TempDir home;
  write_file(home.path() / ".config/microsoft-edge/Default/Bookmarks", kEdgeFile);
  ScopedEnv home_env("HOME", home.path().c_str());
  TestDispatcher host(register_commands);
  for (const char* xdg : {static_cast<const char*>(nullptr), "relative/config"}) {
    ScopedEnv xdg_env("XDG_CONFIG_HOME", xdg);
    auto reply = host.call("read_browser_bookmarks");
    // Stops the test here on a failure, since the lines below dereference the reply.
    ASSERT_TRUE(reply) << reply.error().message;
    ASSERT_EQ(reply->size(), 4u);
    EXPECT_EQ((*reply)[0]["url"], "https://example.com/");
    EXPECT_EQ((*reply)[0]["browser"], "Edge");
  }
}

// Having no folder to look in is an error of the command, whereas a folder without bookmark files
// gives an empty list.
TEST(DesktopBookmarks, NoConfigurationFolderAtAll) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  TestDispatcher host(register_commands);
  EXPECT_EQ(outcome(host.call("read_browser_bookmarks")), "error: LOCALAPPDATA env var not set");
}

TEST(DesktopBookmarks, UnusableFilesAreSkipped) {
  TempDir dir;
  const std::string one_bookmark =
      R"({"roots":{"other":{"type":"folder","name":"O","children":[{"type":"url","name":"K","url":"https://kept.example/"}]}}})";
  // Well-formed JSON, so nesting alone gets it refused: three objects are open before the brackets
  // start, and the 510th bracket would be level 513, one past the limit of 512.
  std::string deep = R"({"roots":{"bookmark_bar":{"type":"folder","name":"B","children":)";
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
  // One path that does not exist and one that is a folder, to cover sources that fail before there
  // is any text to parse.
  std::vector<BookmarkSource> sources = {{dir.path() / "missing", "Chrome"}, {dir.path() / "a-folder", "Chrome"}};
  for (const auto& [name, text] : files) {
    write_file(dir.path() / name, text);
    sources.push_back({dir.path() / name, "Chrome"});
  }
  // The usable file goes last, so its bookmark appears only if the reader went on after every bad
  // source before it.
  sources.push_back({dir.path() / "kept", "Edge"});
  EXPECT_EQ(read_bookmarks(sources).dump(),
            R"([{"title":"K","url":"https://kept.example/","folder":"Other bookmarks / O","browser":"Edge"}])");
  // With the usable file gone the result must still be an empty array, not null or an error.
  sources.pop_back();
  EXPECT_EQ(read_bookmarks(sources).dump(), "[]");
}

// Guards the other side of the nesting limit. Four containers surround the folders, each folder
// adds an object and an array, and the bookmark is one more object: 4 + 2 * 200 + 1 = 405 of 512.
// `kLevels` could rise to 253 before the file was refused.
TEST(DesktopBookmarks, DeepButReasonableFolderTreesAreRead) {
  TempDir dir;
  constexpr int kLevels = 200;  // two containers a level: well inside the reader's limit
  std::string tree = R"({"roots":{"bookmark_bar":{"type":"folder","name":"B","children":[)";
  for (int i = 0; i < kLevels; ++i) tree += R"({"type":"folder","name":"f","children":[)";
  tree += R"({"type":"url","name":"Deep","url":"https://deep.example/"})";
  // Closes the folders from the inside out, one array and one object each; the line after closes
  // the bar's children and the three outer objects.
  for (int i = 0; i < kLevels; ++i) tree += "]}";
  tree += "]}}}";
  write_file(dir.path() / "Bookmarks", tree);
  Json items = read_bookmarks({{dir.path() / "Bookmarks", "Chrome"}});
  // Must hold before `items[0]` is read below.
  ASSERT_EQ(items.size(), 1u);
  std::string folder = "Bookmarks bar / B";
  for (int i = 0; i < kLevels; ++i) folder += " / f";
  EXPECT_EQ(items[0]["folder"], folder);
}

}  // namespace
}  // namespace corvina::desktop
