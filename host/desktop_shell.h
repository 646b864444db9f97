// The host's presence on the desktop beyond `main`: the tray icon and its tooltip, "Alt+L" toggling
// the quick-chat window, and the hand-over from a second launch.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace corvina {
class Dispatcher;
}
namespace corvina::framework {
class Application;
}
namespace corvina::platform {
struct Launch;
class GlobalShortcut;
}  // namespace corvina::platform

namespace corvina::shell {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kInitialTooltip = "Corvina\nSavings: $0.00";
inline constexpr const char* kShortcut = "Alt+L";
inline constexpr const char* kQuickChatLabel = "quickchat";

class Tray;

class DesktopShell {
 public:
  explicit DesktopShell(framework::Application& app);
  ~DesktopShell();

  // Main thread only. The setup step: builds the tray icon and registers "Alt+L"; a failure ends start-up.
  Result<void> setup();

  // Main thread only. Creates or shows the quick-chat window with the keyboard focus, or hides it.
  void toggle_quick_chat();

  // Main thread only. A later launch of the program: raise `main` and pass its link on to the pages.
  void on_second_instance(const platform::Launch& launch);

  // Main thread only. Answers null when the tray does not exist (yet).
  Result<void> update_tray_tooltip(const std::string& text);

 private:
  framework::Application& app_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<platform::GlobalShortcut> shortcut_;
};

// Registers `update_tray_tooltip`. Main thread only, at start-up.
// `shell` is null only where the commands are listed, never called (corvina-command-names).
void register_shell_commands(Dispatcher& dispatcher, DesktopShell* shell);

}  // namespace corvina::shell
