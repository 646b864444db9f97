#include "walk_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../testing/test_tree.h"

namespace corvina::files {
namespace {

using testing::TempTree;

std::vector<std::string> paths_of(const Json& list, const char* key = "path") {
  std::vector<std::string> out;
  for (const auto& item : list)
    out.push_back(item.is_string() ? item.get<std::string>() : item[key].get<std::string>());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Levels below `root` of the deepest listed path.
std::size_t deepest(const std::string& root, const Json& list) {
  std::size_t deepest = 0;
  for (const auto& path : paths_of(list))
    deepest = std::max<std::size_t>(deepest, std::count(path.begin() + root.size(), path.end(), '/'));
  return deepest;
}

// n1/n2/.../n9, each level holding one file.
void chain(const TempTree& tree, int levels) {
  std::string at;
  for (int i = 1; i <= levels; ++i) {
    at += "n" + std::to_string(i) + "/";
    tree.write(at + "f.txt", "needle\n");
  }
}

TEST(ListDirectory, EntriesAndTheirShape) {
  TempTree tree;
  tree.write("file.txt", "12345");
  tree.write("sub/inner.txt", "");
  tree.link("link", tree.path("sub"));
  auto listing = list_directory(tree.path(), std::nullopt, std::nullopt);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(sorted(paths_of(*listing, "name")), (std::vector<std::string>{"file.txt", "link", "sub"}));
  for (const auto& entry : *listing) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "is_dir", "size", "modified"}));
    std::string name = entry["name"];
    EXPECT_EQ(entry["path"], tree.path(name));
    EXPECT_EQ(entry["is_dir"], name == "sub") << name;  // a link to a folder is no folder
    if (name == "file.txt") {
      EXPECT_EQ(entry["size"], 5);
    }
    EXPECT_TRUE(entry["modified"].get<std::string>().starts_with("@"));
  }
  // A trailing slash on the folder gets no second one.
  auto slashed = list_directory(tree.path() + "/", true, std::nullopt);
  EXPECT_EQ(sorted(paths_of(*slashed)), (std::vector<std::string>{tree.path("file.txt"), tree.path("link"),
                                                                  tree.path("sub"), tree.path("sub/inner.txt")}));
}

TEST(ListDirectory, DepthLimits) {
  TempTree tree;
  chain(tree, 9);
  struct Case {
    std::optional<bool> recursive;
    std::optional<uint32_t> max_depth;
    std::size_t levels;  // levels below the folder that are listed
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1}, {true, std::nullopt, 6}, {true, 0u, 1},
      {std::nullopt, 3u, 1},           {false, 3u, 1},          {true, 2u, 3},
  };
  for (const auto& c : cases) {
    auto listing = list_directory(tree.path(), c.recursive, c.max_depth);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(deepest(tree.path(), *listing), c.levels)
        << c.recursive.value_or(false) << " " << c.max_depth.value_or(99);
  }
}

TEST(ListDirectory, StopsAtFiveThousandEntriesInWalkOrder) {
  TempTree tree;
  for (int i = 0; i < 2600; ++i) {
    tree.write("a/" + std::to_string(i), "");
    tree.write("b/" + std::to_string(i), "");
  }
  auto everything = list_directory(tree.path(), true, std::nullopt);
  ASSERT_TRUE(everything.ok());
  ASSERT_EQ(everything->size(), kMaxListEntries);
  // Depth first: each folder's entries follow the folder itself.
  auto paths = paths_of(*everything);
  EXPECT_EQ(paths[1].rfind(paths[0] + "/", 0), 0u);
}

TEST(ListDirectory, MissingOrUnreadableFolder) {
  TempTree tree;
  std::string missing = tree.path("missing");
  std::string file = tree.write("file", "");
  EXPECT_EQ(list_directory(missing, std::nullopt, std::nullopt).error().message,
            "Cannot read directory " + missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(list_directory(file, std::nullopt, std::nullopt).error().message,
            "Cannot read directory " + file + ": Not a directory (os error 20)");
  EXPECT_EQ(list_directory("/proc/x", std::nullopt, std::nullopt).error().message,
            "Path is in the system-protected list: /proc/x");
  EXPECT_EQ(search_files(missing, "", std::nullopt).value(), Json::array());
  EXPECT_EQ(search_content(missing, "", std::nullopt, std::nullopt).value(), Json::array());
  EXPECT_EQ(search_files("/etc/x", "", std::nullopt).error().message, "Path is in the system-protected list: /etc/x");
  EXPECT_EQ(search_content("/etc/x", "", std::nullopt, std::nullopt).error().message,
            "Path is in the system-protected list: /etc/x");
}

TEST(Walks, ProtectedFoldersBelowTheTopAreNotEntered) {
  // Every entry of /sys is a protected path: the listing shows them, the searches skip them.
  auto listing = list_directory("/sys", true, std::nullopt);
  ASSERT_TRUE(listing.ok());
  EXPECT_FALSE(listing->empty());
  EXPECT_EQ(deepest("/sys", *listing), 1u);
  EXPECT_EQ(search_files("/sys", "", std::nullopt).value(), Json::array());
  EXPECT_EQ(search_content("/proc", "", std::nullopt, std::nullopt).value(), Json::array());

  // From the root, /etc is listed as a folder and nothing under it is.
  auto from_root = list_directory("/", true, 1u);
  ASSERT_TRUE(from_root.ok());
  auto paths = paths_of(*from_root);
  if (paths.size() < kMaxListEntries) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/etc"), paths.end());
  }
  for (const auto& path : paths) {
    EXPECT_FALSE(path.starts_with("/etc/")) << path;
    EXPECT_FALSE(path.starts_with("/proc/")) << path;
  }
}

TEST(Walks, LinksAreNeverEnteredNorReadIntoProtectedFolders) {
  TempTree tree;
  tree.write("real/inside.txt", "needle\n");
  tree.link("folder-link", tree.path("real"));
  tree.link("passwd-link", "/etc/passwd");
  tree.link("good-link.txt", tree.path("real/inside.txt"));
  auto listing = list_directory(tree.path(), true, std::nullopt);
  EXPECT_EQ(sorted(paths_of(*listing)),
            sorted({tree.path("real"), tree.path("real/inside.txt"), tree.path("folder-link"), tree.path("passwd-link"),
                    tree.path("good-link.txt")}));
  EXPECT_EQ(
      sorted(paths_of(search_files(tree.path(), "", std::nullopt).value())),
      sorted({tree.path("real"), tree.path("real/inside.txt"), tree.path("folder-link"), tree.path("good-link.txt")}));
  EXPECT_EQ(sorted(paths_of(search_content(tree.path(), "", std::nullopt, std::nullopt).value())),
            sorted({tree.path("real/inside.txt"), tree.path("good-link.txt")}));
  EXPECT_EQ(search_content(tree.path(), "root", std::nullopt, std::nullopt).value(), Json::array());
}

TEST(Walks, NamesThatAreNotUtf8) {
  TempTree tree;
  tree.write("bad\xFFname.txt", "needle\n");
  const std::string shown = tree.path("bad\xEF\xBF\xBDname.txt");
  auto listing = list_directory(tree.path(), std::nullopt, std::nullopt).value();
  EXPECT_EQ(listing[0]["name"], "bad\xEF\xBF\xBDname.txt");
  EXPECT_EQ(listing[0]["path"], shown);
  EXPECT_EQ(search_files(tree.path(), "BAD", std::nullopt).value(), Json({shown}));
  EXPECT_EQ(search_content(tree.path(), "needle", std::nullopt, std::vector<std::string>{"txt"}).value()[0]["path"],
            shown);
  EXPECT_NO_THROW(listing.dump());
}

TEST(SearchFiles, NamesContainingThePattern) {
  TempTree tree;
  tree.write("docs/annual-report.pdf", "");
  tree.write("Reports/q1.txt", "");
  tree.write("Reports/Report-2.txt", "");
  tree.write("other.txt", "");
  auto found = search_files(tree.path(), "REPORT", std::nullopt).value();
  EXPECT_EQ(sorted(paths_of(found)),
            sorted({tree.path("docs/annual-report.pdf"), tree.path("Reports"), tree.path("Reports/Report-2.txt")}));
  auto reports = std::find(found.begin(), found.end(), Json(tree.path("Reports")));
  auto inside = std::find(found.begin(), found.end(), Json(tree.path("Reports/Report-2.txt")));
  EXPECT_LT(reports, inside);  // a folder's own match comes first
  EXPECT_EQ(search_files(tree.path(), "", 0u).value(), Json::array());
  EXPECT_EQ(search_files(tree.path(), "", 2u).value().size(), 2u);
}

TEST(SearchFiles, DefaultLimitAndDepth) {
  TempTree tree;
  for (int i = 0; i < 250; ++i) tree.write("many/match-" + std::to_string(i), "");
  EXPECT_EQ(search_files(tree.path("many"), "match", std::nullopt).value().size(), kDefaultFileResults);
  EXPECT_EQ(search_files(tree.path("many"), "match", 1000u).value().size(), 250u);

  TempTree deep;
  chain(deep, 9);
  // n1/f.txt is two levels below the root; n6/f.txt seven; n7/f.txt eight.
  auto found = paths_of(search_files(deep.path(), "f.txt", std::nullopt).value());
  EXPECT_EQ(found.size(), 6u);
  EXPECT_EQ(deepest(deep.path(), search_files(deep.path(), "", std::nullopt).value()), 7u);
  auto matches = search_content(deep.path(), "needle", std::nullopt, std::nullopt).value();
  EXPECT_EQ(matches.size(), 6u);
}

TEST(SearchContent, LinesAndTheirNumbers) {
  TempTree tree;
  std::string path = tree.write("report.txt", "intro\r\nGrand Total: 42\r\nno\nsub-TOTAL\nlast total");
  auto matches = search_content(tree.path(), "total", std::nullopt, std::nullopt).value();
  EXPECT_EQ(matches.dump(), Json::array({
                                            {{"path", path}, {"line", 2}, {"content", "Grand Total: 42"}},
                                            {{"path", path}, {"line", 4}, {"content", "sub-TOTAL"}},
                                            {{"path", path}, {"line", 5}, {"content", "last total"}},
                                        })
                                .dump());
  // A line never holds its line feed or the carriage return before it.
  EXPECT_EQ(search_content(tree.path(), "42\r", std::nullopt, std::nullopt).value(), Json::array());
  EXPECT_EQ(search_content(tree.path(), "no\nsub", std::nullopt, std::nullopt).value(), Json::array());
  auto every = search_content(tree.path(), "", std::nullopt, std::nullopt).value();
  EXPECT_EQ(every.size(), 5u);
  EXPECT_EQ(every[0]["content"], "intro");
}

TEST(SearchContent, NonAsciiTextAndLongLines) {
  TempTree tree;
  std::string long_line;
  for (int i = 0; i < 1000; ++i) long_line += "\xC3\xA9";  // é
  std::string path = tree.write("fr.txt",
                                "\xC3\x89"
                                "COLE\n" +
                                    long_line + "\n");
  auto matches = search_content(tree.path(),
                                "\xC3\xA9"
                                "cole",
                                std::nullopt, std::nullopt)
                     .value();
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0]["content"],
            "\xC3\x89"
            "COLE");
  auto long_match = search_content(tree.path(), "\xC3\x89\xC3\x89", std::nullopt, std::nullopt).value();
  ASSERT_EQ(long_match.size(), 1u);
  EXPECT_EQ(long_match[0]["line"], 2);
  EXPECT_EQ(long_match[0]["content"], long_line.substr(0, 600));  // 300 characters
  tree.write("ascii.txt", std::string(1000, 'x') + "\n");
  auto ascii = search_content(tree.path(), "xx", std::nullopt, std::vector<std::string>{"txt"}).value();
  ASSERT_EQ(ascii.size(), 1u);
  EXPECT_EQ(ascii[0]["content"], std::string(300, 'x'));
}

TEST(SearchContent, LimitsSizesAndExtensions) {
  TempTree tree;
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "match " + std::to_string(i) + "\n";
  std::string many = tree.write("many/lines.log", lines);
  auto first = search_content(tree.path("many"), "MATCH", std::nullopt, std::nullopt).value();
  ASSERT_EQ(first.size(), kDefaultContentResults);
  EXPECT_EQ(first[99]["line"], 100);
  EXPECT_EQ(search_content(tree.path("many"), "match", 0u, std::nullopt).value(), Json::array());

  std::string at = tree.sized("sizes/at.txt", kMaxSearchedFileBytes);
  std::string over = tree.sized("sizes/over.txt", kMaxSearchedFileBytes + 1);
  EXPECT_EQ(paths_of(search_content(tree.path("sizes"), "", std::nullopt, std::nullopt).value()),
            std::vector<std::string>{at});

  tree.write("ext/a.md", "hit\n");
  tree.write("ext/b.MD", "hit\n");
  tree.write("ext/c.txt", "hit\n");
  tree.write("ext/md", "hit\n");
  tree.write("ext/bad.txt", "hit\xFF\n");
  struct Case {
    std::optional<std::vector<std::string>> extensions;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {std::vector<std::string>{"MD"}, {"a.md", "b.MD"}},
      {std::vector<std::string>{".md"}, {}},
      {std::vector<std::string>{}, {}},
      {std::nullopt, {"a.md", "b.MD", "c.txt", "md"}},
      {std::vector<std::string>{""}, {"md"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& name : c.files) expected.push_back(tree.path("ext/" + name));
    EXPECT_EQ(sorted(paths_of(search_content(tree.path("ext"), "HIT", std::nullopt, c.extensions).value())),
              sorted(expected));
  }
}

}  // namespace
}  // namespace corvina::files
