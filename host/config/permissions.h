// Which built-in service commands ("plugin:<service>|<command>") each window may call. Fixed when the
// program is built; the host's own commands are outside the table.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::config {

// Where the calling page came from: only the pages served from our embedded files are local.
enum class PageOrigin { kLocal, kRemote };

struct GrantEntry {
  PageOrigin context = PageOrigin::kLocal;  // local pages only
  std::vector<std::string> windows;         // exact window labels
  std::vector<std::string> webviews;        // exact web-view labels (none are granted)
};

class PermissionTable {
 public:
  // Any thread. True when some entry of `key` covers the page's origin and the window's label.
  bool allows(std::string_view key, std::string_view window_label, PageOrigin origin) const;

  // The failure text a refused call receives.
  static std::string refusal_text(std::string_view key, std::string_view window_label);

  const std::map<std::string, std::vector<GrantEntry>, std::less<>>& entries() const { return entries_; }

 private:
  friend PermissionTable build_permission_table();
  std::map<std::string, std::vector<GrantEntry>, std::less<>> entries_;
};

// Built once at start-up, on the configuration thread.
PermissionTable build_permission_table();

}  // namespace corvina::config
