/*
 * Ties the tray icon, the global shortcut and later launches to the application's windows. Setup
 * builds the tray first and then grabs the shortcut, whose presses create, show or hide the
 * quick-chat window. A second launch raises the main window and sends its link to the pages as an
 * event, while the tooltip command reaches the tray through the shell. The shell keeps no window
 * pointer: each action looks its window up by label again.
 */
#include "desktop_shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/dispatcher.h"
#include "framework/application.h"
#include "framework/services/builtin_services.h"
#include "framework/window.h"
#include "launch_link.h"
#include "platform/global_shortcut.h"
#include "platform/single_instance.h"
#include "platform/staged_file.h"
#include "platform/tray_icon.h"

namespace corvina::shell {
namespace {

// The key grab's own spelling of "Alt+L".
constexpr const char* kShortcutAccelerator = "<Alt>L";

// A small undecorated window that stays above the others and out of the taskbar; without a title
// bar or taskbar entry, the shortcut is what hides it and brings it back.
services::WindowOptions quick_chat_options() {
  services::WindowOptions options;
  options.config = config::WindowConfig{
      .label = kQuickChatLabel,
      .page = "/quickchat",
      .title = "QuickChat",
      .width = 400,
      .height = 280,
      .min_width = 320,
      .min_height = 200,
      .maximized = false,
      .decorations = false,
      .resizable = true,
  };
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.minimizable = false;
  options.maximizable = false;
  return options;
}

// Brings the quick-chat window forward with the keyboard in its page: the shortcut was pressed to type
// there, whether the press created the window or showed it again.
void give_keyboard(framework::Window* window) {
  // Presenting activates the window, but the page receives keys only once the web view inside it
  // has the focus.
  gtk_window_present(GTK_WINDOW(window->gtk_window()));
  gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
}

}  // namespace

// The tray icon. Status-notifier indicators show no tooltip, so the text is also held here, where
// `update_tray_tooltip` and the tests read it.
class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(const std::string& tooltip) {
    auto icon = platform::TrayIcon::create(kTrayId);
    if (!icon) return fail("cannot build the tray icon " + std::string(kTrayId));
    auto tray = std::unique_ptr<Tray>(new Tray(std::move(*icon)));
    // The constructor leaves the text empty; going through set_tooltip sets the icon's title and
    // the held text together.
    tray->set_tooltip(tooltip);
    return tray;
  }

  void set_tooltip(const std::string& text) {
    // Stored first, because the test file below is written from tooltip_.
    tooltip_ = text;
    icon_->set_title(text);
#ifdef CORVINA_TEST_SEAMS
    // An unset and an empty variable both mean that no file is written.
    if (const char* file = std::getenv("CORVINA_TEST_TRAY_TOOLTIP_FILE"); file && *file) {
      auto body = [this](int fd) { return platform::write_all(fd, tooltip_); };
      (void)platform::replace_file(file, body, {});
    }
#endif
  }
  const std::string& tooltip() const { return tooltip_; }

 private:
  explicit Tray(std::unique_ptr<platform::TrayIcon> icon) : icon_(std::move(icon)) {}
  std::unique_ptr<platform::TrayIcon> icon_;
  std::string tooltip_;
};

DesktopShell::DesktopShell(framework::Application& app) : app_(app) {}

// Defined here, where Tray and GlobalShortcut are complete types; the header only declares them,
// and unique_ptr needs the full type to delete.
DesktopShell::~DesktopShell() = default;

Result<void> DesktopShell::setup() {
  tray_ = TRY(Tray::create(kInitialTooltip));
  // The callback keeps `this`, so the shell must stay at its address while the shortcut is bound.
  auto shortcut = platform::GlobalShortcut::bind(kShortcutAccelerator, [this] { toggle_quick_chat(); });
  if (!shortcut) return fail(std::string("cannot register the global shortcut ") + kShortcut);
  shortcut_ = std::move(*shortcut);
  return {};
}

void DesktopShell::toggle_quick_chat() {
  framework::Window* window = app_.window(kQuickChatLabel);
  // An entry may exist without a GTK window; it is treated like a missing one.
  if (!window || !window->gtk_window()) {
    // A window that cannot be created is tried again at the next press. It comes up with its page loaded.
    auto options = quick_chat_options();
    // Focus waits for this callback, as a new window has no page to type in before it is shown.
    options.shown = [](framework::Window& shown) { give_keyboard(&shown); };
    auto created = services::open_window(app_, options);
    if (!created.ok())
      std::fprintf(stderr, "corvina: the quick chat's window could not be opened: %s\n",
                   created.error().message.c_str());
    return;
  }
  GtkWidget* widget = window->gtk_window();
  // This is GTK's visible flag, so a window covered by others counts as visible and is hidden by
  // the press. Hiding keeps the widget, and the next press shows the same one.
  if (gtk_widget_get_visible(widget)) {
    gtk_widget_hide(widget);
    return;
  }
  gtk_widget_show(widget);
  give_keyboard(window);
}

void DesktopShell::on_second_instance(const platform::Launch& launch) {
  if (framework::Window* main = app_.window("main"); main && main->gtk_window()) {
    GtkWindow* gtk = GTK_WINDOW(main->gtk_window());
    // Each call covers another state: hidden, minimised, or behind other windows.
    gtk_widget_show(GTK_WIDGET(gtk));
    gtk_window_deiconify(gtk);
    gtk_window_present(gtk);
  }
  // Sent even when there is no main window to raise; a launch without a link sends nothing.
  if (auto link = first_launch_link(launch.args)) app_.emit("deeplink-received", Json(*link));
}

Result<void> DesktopShell::update_tray_tooltip(const std::string& text) {
  if (tray_) tray_->set_tooltip(text);
  return {};
}

void register_shell_commands(Dispatcher& dispatcher, DesktopShell* shell) {
  // The handler keeps the bare pointer, so the shell must outlive any call to this command.
  dispatcher.add("update_tray_tooltip", Runs::kMainThread,
                 [shell](const Args& args, const CallContext&) -> Result<Json> {
                   std::string text = TRY(args.text("text"));
                   TRY_VOID(shell->update_tray_tooltip(text));
                   return Json(nullptr);
                 });
}

}  // namespace corvina::shell
