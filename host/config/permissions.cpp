/*
 * Decides which commands a window may call. build_permission_table expands lists of command names
 * into entries keyed by service and command, each naming an origin and the window labels it
 * covers. allows then looks up a key and accepts the call if one entry matches both origin and
 * window. Whatever has no matching entry is refused, so a new command stays blocked until it is
 * granted here.
 */
#include "permissions.h"

#include <algorithm>
#include <initializer_list>

namespace corvina::config {
namespace {

using Commands = std::initializer_list<const char*>;

// The default sets of the nine core services.
constexpr Commands kAppDefault = {"bundle_type",       "framework_version", "identifier", "name",
                                  "register_listener", "remove_listener",   "version"};
constexpr Commands kEventDefault = {"emit", "emit_to", "listen", "unlisten"};
constexpr Commands kImageDefault = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr Commands kMenuDefault = {"append",
                                   "create_default",
                                   "get",
                                   "insert",
                                   "is_checked",
                                   "is_enabled",
                                   "items",
                                   "new",
                                   "popup",
                                   "prepend",
                                   "remove",
                                   "remove_at",
                                   "set_accelerator",
                                   "set_as_app_menu",
                                   "set_as_help_menu_for_nsapp",
                                   "set_as_window_menu",
                                   "set_as_windows_menu_for_nsapp",
                                   "set_checked",
                                   "set_enabled",
                                   "set_icon",
                                   "set_text",
                                   "text"};
constexpr Commands kPathDefault = {"basename", "dirname",   "extname", "is_absolute",
                                   "join",     "normalize", "resolve", "resolve_directory"};
constexpr Commands kResourcesDefault = {"close"};
constexpr Commands kTrayDefault = {"get_by_id",
                                   "new",
                                   "remove_by_id",
                                   "set_icon",
                                   "set_icon_as_template",
                                   "set_menu",
                                   "set_show_menu_on_left_click",
                                   "set_temp_dir_path",
                                   "set_title",
                                   "set_tooltip",
                                   "set_visible"};
constexpr Commands kWebviewDefault = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                      "webview_size"};
// Mostly queries about windows and monitors; commands that change a window are mainly in
// kWindowGrants. Keys are compared whole, so internal_toggle_maximize here does not cover
// toggle_maximize, which is listed there.
constexpr Commands kWindowDefault = {"available_monitors",
                                     "current_monitor",
                                     "cursor_position",
                                     "get_all_windows",
                                     "inner_position",
                                     "inner_size",
                                     "internal_toggle_maximize",
                                     "is_always_on_top",
                                     "is_closable",
                                     "is_decorated",
                                     "is_enabled",
                                     "is_focused",
                                     "is_fullscreen",
                                     "is_maximizable",
                                     "is_maximized",
                                     "is_minimizable",
                                     "is_minimized",
                                     "is_resizable",
                                     "is_visible",
                                     "monitor_from_point",
                                     "outer_position",
                                     "outer_size",
                                     "primary_monitor",
                                     "scale_factor",
                                     "theme",
                                     "title"};
constexpr Commands kWindowGrants = {"center",   "close",          "create",          "hide",
                                    "minimize", "set_focus",      "set_position",    "set_size",
                                    "show",     "start_dragging", "toggle_maximize", "unminimize"};
constexpr Commands kDialogDefault = {"ask", "confirm", "message", "open", "save"};
constexpr Commands kShellDefault = {"open"};
// Has no execute, which is granted on its own in build_permission_table.
constexpr Commands kSqlDefault = {"close", "load", "select"};

// These must equal the window labels exactly. They are built during static initialisation, so
// build_permission_table must not be called from another source file's static initialiser, where
// they may still be empty.
const std::vector<std::string> kBothWindows = {"main", "quickchat"};
const std::vector<std::string> kMainOnly = {"main"};

}  // namespace

// Starts from an empty table and only adds, so the order of the grants does not affect what is
// allowed.
PermissionTable build_permission_table() {
  PermissionTable table;
  // The command list is walked before the call returns, so a braced list written at the call is
  // valid for long enough.
  auto grant = [&](std::string_view service, Commands commands, const std::vector<std::string>& windows) {
    for (const char* command : commands) {
      // Service "sql" and command "select" give "plugin:sql|select". Callers of allows must spell
      // the key the same way.
      std::string key = "plugin:" + std::string(service) + "|" + command;
      // Appends to the key's entries instead of replacing them, so a later grant can widen access
      // but not narrow it. Every entry made here is for the local origin.
      table.entries_[key].push_back(GrantEntry{PageOrigin::kLocal, windows, {}});
    }
  };

  // core:default
  grant("app", kAppDefault, kBothWindows);
  grant("event", kEventDefault, kBothWindows);
  grant("image", kImageDefault, kBothWindows);
  grant("menu", kMenuDefault, kBothWindows);
  grant("path", kPathDefault, kBothWindows);
  grant("resources", kResourcesDefault, kBothWindows);
  grant("tray", kTrayDefault, kBothWindows);
  grant("webview", kWebviewDefault, kBothWindows);
  grant("window", kWindowDefault, kBothWindows);
  // core:window:default a second time, then the two queries a third time.
  grant("window", kWindowDefault, kBothWindows);
  // With this line plugin:window|is_maximized holds three equal entries. allows needs just one
  // match, so repeats do not change its answer.
  grant("window", {"is_maximized", "is_minimized"}, kBothWindows);
  grant("window", kWindowGrants, kBothWindows);
  // Kept apart from kWebviewDefault, which does not list this command.
  grant("webview", {"create_webview_window"}, kBothWindows);
  grant("dialog", kDialogDefault, kBothWindows);
  grant("shell", kShellDefault, kBothWindows);
  grant("sql", kSqlDefault, kBothWindows);
  grant("sql", {"select"}, kBothWindows);
  // Without this line the key plugin:sql|execute would have no entry, and both windows would be
  // refused.
  grant("sql", {"execute"}, kBothWindows);
  // Only the main window may end the process (after it has started an installer).
  grant("process", {"exit"}, kMainOnly);
  return table;
}

// Origin and window must match within the same entry; a match of one in one entry and the other in
// another does not count. For example, plugin:process|exit from "quickchat" finds its entry, but
// that lists only "main", so the answer is false.
bool PermissionTable::allows(std::string_view key, std::string_view window_label, PageOrigin origin) const {
  auto it = entries_.find(key);
  // An unknown or misspelt key is refused in the same way as a command that was not granted.
  if (it == entries_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const GrantEntry& entry) {
    return entry.context == origin &&
           std::find(entry.windows.begin(), entry.windows.end(), window_label) != entry.windows.end();
  });
}

// Only formats the message and consults no table, so the caller must have had a refusal from
// allows first. The result reads: plugin:process|exit not allowed on window "quickchat".
std::string PermissionTable::refusal_text(std::string_view key, std::string_view window_label) {
  return std::string(key) + " not allowed on window \"" + std::string(window_label) + "\"";
}

}  // namespace corvina::config
