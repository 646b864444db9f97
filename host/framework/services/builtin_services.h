// The built-in services the page reaches as "plugin:<service>|<command>". Each register function is
// called once, on the main thread, at start-up; every command answers on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../../base/args.h"
#include "../../base/json.h"
#include "../../base/result.h"
#include "../../config/app_config.h"

namespace corvina::framework {
class Application;
class Window;
}  // namespace corvina::framework

namespace corvina::services {

class SqlService;

// load, execute, select and close; each call runs on a worker thread of its own.
void register_sql(framework::Application& app, std::shared_ptr<SqlService> sql);
// open: an address with the system's handler.
void register_shell(framework::Application& app);
// open, save, ask, confirm and message, as native dialogs.
void register_dialogs(framework::Application& app);
// exit (the process service has no other command the page may call).
void register_process(framework::Application& app);
// The core services: app, event, window and webview.
void register_core(framework::Application& app);
// The window and webview services (part of the core).
void register_windows(framework::Application& app);

// A new window with its web view, and the settings GTK applies after creation.
struct WindowOptions {
  config::WindowConfig config;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool minimizable = true;
  bool maximizable = true;
  bool visible = true;
  bool focus = true;
  // A visible window is shown once its page has loaded; this runs then.
  std::function<void(framework::Window&)> shown;
};

// The options of a new window, from a call's options (options_of); lenient like the page expects.
Result<WindowOptions> read_window_options(const Json& args);
// A window coordinate or size: any number within any screen's reach, else nothing.
std::optional<int> coordinate(const Args& args, const char* key);

// Main thread only. Creates the window and loads its page (a path of our own pages).
Result<framework::Window*> open_window(framework::Application& app, const WindowOptions& options);

// Answers nothing when `address` may be handed to the system's handler: http, https and mailto only.
Result<void> check_shell_address(std::string_view address);
// The page path when `url` names one of our own pages (a path, never another origin).
Result<std::string> app_relative_page(std::string_view url);

// Reads a call's options: the object under "options" when there is one, else the arguments themselves.
const Json& options_of(const Json& args);

}  // namespace corvina::services
