// read_browser_bookmarks: the web bookmarks of the default Chrome and Edge profiles.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../base/json.h"
#include "../base/result.h"

namespace corvina {
class Dispatcher;
}

namespace corvina::desktop {

struct BookmarkSource {
  std::filesystem::path file;
  std::string browser;  // "Chrome" or "Edge"
};

// Chrome's, then Edge's bookmark file below the user's configuration folder.
Result<std::vector<BookmarkSource>> default_bookmark_sources();

// The bookmarks of `sources` in walk order, each address once. A file that is missing, unreadable,
// not JSON or nested too deeply contributes nothing.
Json read_bookmarks(const std::vector<BookmarkSource>& sources);

// Main thread only, at start-up.
void register_bookmark_commands(Dispatcher& dispatcher);

}  // namespace corvina::desktop
