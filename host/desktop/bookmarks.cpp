#include "bookmarks.h"

#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "../base/dispatcher.h"
#include "../base/json_parse.h"
#include "../platform/paths.h"
#include "../platform/whole_file.h"

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;
// Input files are read into the plain form; only the result needs a fixed key order.
using FileJson = nlohmann::json;

std::optional<FileJson> read_json_file(const fs::path& file) {
  auto text = platform::read_whole_file(file);
  if (!text) return std::nullopt;
  // The reader also refuses text that is not UTF-8, and a hostile file nested without end.
  auto document = parse_plain_json(*text);
  if (!document.ok()) return std::nullopt;
  return std::move(document.value());
}

std::string text_member(const FileJson& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_web_address(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

struct Walk {
  const std::string& browser;
  Json& items;

  void node(const FileJson& node, const std::string& folder) {
    if (!node.is_object()) return;
    auto type = node.find("type");
    if (type == node.end() || !type->is_string()) return;
    if (*type == "folder") {
      std::string name = text_member(node, "name");
      std::string path = folder.empty() ? name : folder + " / " + name;
      auto children = node.find("children");
      if (children == node.end() || !children->is_array()) return;
      for (const auto& child : *children) this->node(child, path);
    } else if (*type == "url") {
      std::string url = text_member(node, "url");
      if (!is_web_address(url)) return;
      std::string name = text_member(node, "name");
      Json item = Json::object();
      item["title"] = name.empty() ? url : name;
      item["url"] = url;
      item["folder"] = folder;
      item["browser"] = browser;
      items.push_back(std::move(item));
    }
  }
};

constexpr std::pair<const char*, const char*> kRoots[] = {
    {"bookmark_bar", "Bookmarks bar"},
    {"other", "Other bookmarks"},
    {"synced", "Mobile bookmarks"},
};

}  // namespace

Result<std::vector<BookmarkSource>> default_bookmark_sources() {
  auto config_home = platform::user_config_home();
  if (!config_home) return fail("LOCALAPPDATA env var not set");
  const fs::path& base = *config_home;
  return std::vector<BookmarkSource>{
      {base / "google-chrome/Default/Bookmarks", "Chrome"},
      {base / "microsoft-edge/Default/Bookmarks", "Edge"},
  };
}

Json read_bookmarks(const std::vector<BookmarkSource>& sources) {
  Json items = Json::array();
  for (const auto& source : sources) {
    auto document = read_json_file(source.file);
    if (!document || !document->is_object()) continue;
    auto roots = document->find("roots");
    if (roots == document->end() || !roots->is_object()) continue;
    Walk walk{source.browser, items};
    for (const auto& [key, label] : kRoots) {
      auto root = roots->find(key);
      if (root != roots->end()) walk.node(*root, label);
    }
  }
  // The first copy of an address wins: Chrome's over Edge's, the earlier one within a file.
  Json unique = Json::array();
  std::unordered_set<std::string> seen;
  for (auto& item : items)
    if (seen.insert(item["url"].get<std::string>()).second) unique.push_back(std::move(item));
  return unique;
}

void register_bookmark_commands(Dispatcher& dispatcher) {
  dispatcher.add("read_browser_bookmarks", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    return read_bookmarks(TRY(default_bookmark_sources()));
  });
}

}  // namespace corvina::desktop
