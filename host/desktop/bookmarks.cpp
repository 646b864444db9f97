#include "bookmarks.h"

#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "../base/dispatcher.h"
#include "whole_file.h"

namespace corvina::desktop {
namespace {

namespace fs = std::filesystem;
// Input files are read into the plain form; only the result needs a fixed key order.
using FileJson = nlohmann::json;

// Far deeper than any real bookmark tree, and shallow enough that walking it cannot exhaust the stack.
constexpr std::size_t kMaxNestingDepth = 512;

// Builds the document like the library's own parser, but gives up at the first container nested
// deeper than the limit, so a hostile file is refused instead of taking the process down.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<FileJson> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<FileJson>;
  explicit DepthLimitedBuilder(FileJson& result) : Base(result, false) {}

  bool start_object(std::size_t elements) { return ++depth_ <= kMaxNestingDepth && Base::start_object(elements); }
  bool end_object() { return --depth_, Base::end_object(); }
  bool start_array(std::size_t elements) { return ++depth_ <= kMaxNestingDepth && Base::start_array(elements); }
  bool end_array() { return --depth_, Base::end_array(); }

 private:
  std::size_t depth_ = 0;
};

std::optional<FileJson> read_json_file(const fs::path& file) {
  auto text = read_whole_file(file);
  if (!text) return std::nullopt;
  FileJson document;
  DepthLimitedBuilder builder(document);
  // The reader also refuses text that is not UTF-8.
  if (!FileJson::sax_parse(*text, &builder, nlohmann::detail::input_format_t::json, true)) return std::nullopt;
  return document;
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
  fs::path base;
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (config_home && config_home[0] == '/') {
    base = config_home;
  } else if (home && home[0] != '\0') {
    base = fs::path(home) / ".config";
  } else {
    return fail("LOCALAPPDATA env var not set");
  }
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
