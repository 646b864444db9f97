/*
 * Checks the built-in permission table against a second, hand-written copy of the grants, so a
 * command added to or dropped from one side alone makes a test fail. The first test walks the
 * stored entries and compares keys, entry counts, origins and window labels; the second puts
 * questions to `allows` and compares the answers; the last pins the refusal text. The tests that
 * need a table build their own, so they share nothing but the constant list and can run in any
 * order.
 */
#include "permissions.h"

#include <gtest/gtest.h>

#include <set>

namespace corvina::config {
namespace {

// The grants, written out once more by hand: service -> commands, all for both windows.
const std::map<std::string, std::set<std::string>> kGranted = {
    {"app",
     {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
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
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors",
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
      "title",
      "center",
      "close",
      "create",
      "hide",
      "minimize",
      "set_focus",
      "set_position",
      "set_size",
      "show",
      "start_dragging",
      "toggle_maximize",
      "unminimize"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"shell", {"open"}},
    {"sql", {"close", "execute", "load", "select"}},
};

TEST(PermissionTable, HoldsExactlyTheGrantedKeysWithTheirWindowsAndEntries) {
  PermissionTable table = build_permission_table();
  // Process exit starts the set by hand because `kGranted` stands for commands open to both
  // windows, and this one is granted to "main" alone. A further grant limited to one window
  // belongs here too, and needs its own case in the window check below.
  std::set<std::string> expected = {"plugin:process|exit"};
  for (const auto& [service, commands] : kGranted)
    for (const auto& command : commands) expected.insert("plugin:" + service + "|" + command);
  std::set<std::string> actual;
  for (const auto& [key, _] : table.entries()) actual.insert(key);
  // Comparing whole sets catches both directions: a granted key missing from the table and a key
  // in the table that nobody listed.
  EXPECT_EQ(actual, expected);
  // 111 keys from `kGranted` plus process exit. The fixed total still fails when the same command
  // is added to the table and to the list above, so widening the grants takes a deliberate change
  // here as well.
  EXPECT_EQ(actual.size(), 112u);

  std::map<std::string, size_t> per_service;
  for (const auto& [key, entries] : table.entries()) {
    // "plugin:" is 7 characters long, so the service is the text from there up to the bar: in
    // "plugin:sql|select" the bar is at 10, and 3 characters from 7 give "sql".
    per_service[key.substr(7, key.find('|') - 7)]++;
    size_t expected_entries = 1;
    // These two must be tested before the general window prefix below, which they also match and
    // which would expect 2 entries instead of 3.
    if (key == "plugin:window|is_maximized" || key == "plugin:window|is_minimized") expected_entries = 3;
    else if (key == "plugin:sql|select") expected_entries = 2;
    else if (key.starts_with("plugin:window|")) {
      // Of the 38 window commands these twelve have one entry, the two named above have three, and
      // the remaining 24 have two. A new window command with a single entry has to be added here,
      // or 2 is expected of it.
      static const std::set<std::string> kTwelve = {"center",   "close",          "create",          "hide",
                                                    "minimize", "set_focus",      "set_position",    "set_size",
                                                    "show",     "start_dragging", "toggle_maximize", "unminimize"};
      // "plugin:window|" is 14 characters long, so the rest is the bare command: "center" is in
      // the set and gives 1, "title" is not and gives 2.
      expected_entries = kTwelve.contains(key.substr(14)) ? 1 : 2;
    }
    // The number of entries does not change what `allows` answers, since one covering entry is
    // enough; it is pinned so that the table keeps its exact shape. The key is printed because the
    // loop carries on after a mismatch.
    EXPECT_EQ(entries.size(), expected_entries) << key;
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.context, PageOrigin::kLocal) << key;
      EXPECT_TRUE(entry.webviews.empty()) << key;
      // Vectors compare element by element, so the order counts too: "main" has to come before
      // "quickchat" in each entry.
      std::vector<std::string> windows = key == "plugin:process|exit" ? std::vector<std::string>{"main"}
                                                                      : std::vector<std::string>{"main", "quickchat"};
      EXPECT_EQ(entry.windows, windows) << key;
    }
  }
  // The totals per service add up to the same 112. As the maps are compared whole, a service that
  // is absent here or has no key in the table fails as well.
  const std::map<std::string, size_t> counts = {
      {"app", 7},     {"event", 4},   {"image", 5},  {"menu", 22}, {"path", 8}, {"resources", 1}, {"tray", 11},
      {"webview", 5}, {"window", 38}, {"dialog", 5}, {"shell", 1}, {"sql", 4},  {"process", 1}};
  EXPECT_EQ(per_service, counts);
}

// Each refusal sits close to something granted, so a looser match would show up: "maximize" beside
// "toggle_maximize", "create_webview" beside "create_webview_window", "SQL" beside "sql".
TEST(PermissionTable, AllowsAndRefuses) {
  PermissionTable table = build_permission_table();
  struct Case {
    const char* key;
    const char* window;
    PageOrigin origin;
    bool allowed;
  };
  // The labels "Main", "main " with a trailing space, "quickchat2" and the empty one prove that
  // window names are compared whole and case-sensitively. The two "load" rows differ in origin
  // alone, which isolates that check. "fs_read_file" has no plugin prefix and gets false like an
  // unknown key, so false by itself does not tell a refused service command from a name the table
  // does not cover.
  const Case cases[] = {
      {"plugin:process|exit", "main", PageOrigin::kLocal, true},
      {"plugin:process|exit", "quickchat", PageOrigin::kLocal, false},
      {"plugin:process|restart", "main", PageOrigin::kLocal, false},
      {"plugin:window|toggle_maximize", "main", PageOrigin::kLocal, true},
      {"plugin:window|toggle_maximize", "quickchat", PageOrigin::kLocal, true},
      {"plugin:window|maximize", "main", PageOrigin::kLocal, false},
      {"plugin:window|unmaximize", "quickchat", PageOrigin::kLocal, false},
      {"plugin:window|destroy", "main", PageOrigin::kLocal, false},
      {"plugin:window|set_title", "main", PageOrigin::kLocal, false},
      {"plugin:window|set_always_on_top", "main", PageOrigin::kLocal, false},
      {"plugin:webview|create_webview_window", "main", PageOrigin::kLocal, true},
      {"plugin:webview|create_webview", "main", PageOrigin::kLocal, false},
      {"plugin:updater|check", "main", PageOrigin::kLocal, false},
      {"plugin:updater|download", "main", PageOrigin::kLocal, false},
      {"plugin:updater|install", "quickchat", PageOrigin::kLocal, false},
      {"plugin:updater|download_and_install", "main", PageOrigin::kLocal, false},
      {"plugin:global-shortcut|register", "main", PageOrigin::kLocal, false},
      {"plugin:global-shortcut|unregister_all", "quickchat", PageOrigin::kLocal, false},
      {"plugin:sql|close", "quickchat", PageOrigin::kLocal, true},
      {"plugin:sql|load", "main", PageOrigin::kLocal, true},
      {"plugin:sql|load", "main", PageOrigin::kRemote, false},
      {"plugin:sql|select", "popup", PageOrigin::kLocal, false},
      {"plugin:sql|select", "Main", PageOrigin::kLocal, false},
      {"plugin:sql|select", "main ", PageOrigin::kLocal, false},
      {"plugin:sql|select", "quickchat2", PageOrigin::kLocal, false},
      {"plugin:sql|select", "", PageOrigin::kLocal, false},
      {"plugin:window|is_maximized", "quickchat", PageOrigin::kLocal, true},
      {"plugin:shell|open", "main", PageOrigin::kLocal, true},
      {"plugin:shell|execute", "main", PageOrigin::kLocal, false},
      {"fs_read_file", "main", PageOrigin::kLocal, false},
      {"plugin:SQL|select", "main", PageOrigin::kLocal, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table.allows(c.key, c.window, c.origin), c.allowed) << c.key << " from " << c.window;
}

// `refusal_text` is static and has no table to look in: it words the refusal from the key and
// label it is given, so the decision has to come from `allows` first. The pair used here is one
// that the cases above show to be refused.
TEST(PermissionTable, RefusalNamesTheCommand) {
  EXPECT_EQ(PermissionTable::refusal_text("plugin:process|exit", "quickchat"),
            "plugin:process|exit not allowed on window \"quickchat\"");
}

}  // namespace
}  // namespace corvina::config
