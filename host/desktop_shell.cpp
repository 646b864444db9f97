#include "desktop_shell.h"

#include <gtk/gtk.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "base/dispatcher.h"
#include "framework/application.h"
#include "framework/services/builtin_services.h"
#include "framework/window.h"
#include "launch_link.h"
#include "platform/single_instance.h"

namespace corvina::shell {
namespace {

// The key grab's own spelling of "Alt+L".
constexpr const char* kShortcutAccelerator = "<Alt>L";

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

}  // namespace

// The tray icon. Status-notifier indicators show no tooltip, so the text is also held here, where
// `update_tray_tooltip` and the tests read it.
class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(const std::string& tooltip) {
    AppIndicator* indicator = app_indicator_new(kTrayId, "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return fail("cannot build the tray icon " + std::string(kTrayId));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    auto tray = std::unique_ptr<Tray>(new Tray(indicator));
    tray->set_tooltip(tooltip);
    return tray;
  }
  ~Tray() { g_object_unref(indicator_); }

  void set_tooltip(const std::string& text) {
    tooltip_ = text;
    // The indicator's title is what hosts that show any text at all show.
    app_indicator_set_title(indicator_, text.c_str());
#ifdef CORVINA_TEST_SEAMS
    if (const char* file = std::getenv("CORVINA_TEST_TRAY_TOOLTIP_FILE"); file && *file) {
      std::string temporary = std::string(file) + ".tmp";
      std::ofstream(temporary, std::ios::binary | std::ios::trunc) << tooltip_;
      std::rename(temporary.c_str(), file);
    }
#endif
  }
  const std::string& tooltip() const { return tooltip_; }

 private:
  explicit Tray(AppIndicator* indicator) : indicator_(indicator) {}
  AppIndicator* indicator_;
  std::string tooltip_;
};

DesktopShell::DesktopShell(framework::Application& app) : app_(app) {}

DesktopShell::~DesktopShell() {
  if (shortcut_bound_) keybinder_unbind_all(kShortcutAccelerator);
}

Result<void> DesktopShell::setup() {
  tray_ = TRY(Tray::create(kInitialTooltip));
  keybinder_init();
  // The grab reports presses only; a release never reaches the handler.
  shortcut_bound_ = keybinder_bind(
      kShortcutAccelerator, [](const char*, void* self) { static_cast<DesktopShell*>(self)->toggle_quick_chat(); },
      this);
  if (!shortcut_bound_) return fail(std::string("cannot register the global shortcut ") + kShortcut);
  return {};
}

void DesktopShell::toggle_quick_chat() {
  framework::Window* window = app_.window(kQuickChatLabel);
  if (!window || !window->gtk_window()) {
    // A window that cannot be created is tried again at the next press.
    (void)services::open_window(app_, quick_chat_options());
    return;
  }
  GtkWidget* widget = window->gtk_window();
  if (gtk_widget_get_visible(widget)) {
    gtk_widget_hide(widget);
    return;
  }
  gtk_widget_show(widget);
  gtk_window_present(GTK_WINDOW(widget));
  gtk_widget_grab_focus(GTK_WIDGET(window->web_view()));
}

void DesktopShell::on_second_instance(const platform::Launch& launch) {
  if (framework::Window* main = app_.window("main"); main && main->gtk_window()) {
    GtkWindow* gtk = GTK_WINDOW(main->gtk_window());
    gtk_widget_show(GTK_WIDGET(gtk));
    gtk_window_deiconify(gtk);
    gtk_window_present(gtk);
  }
  if (auto link = first_launch_link(launch.args)) app_.emit("deeplink-received", Json(*link));
}

Result<void> DesktopShell::update_tray_tooltip(const std::string& text) {
  if (tray_) tray_->set_tooltip(text);
  return {};
}

void register_shell_commands(Dispatcher& dispatcher, DesktopShell& shell) {
  dispatcher.add("update_tray_tooltip", Runs::kMainThread, [&shell](const Args& args, const CallContext&) -> Result<Json> {
    std::string text = TRY(args.text("text"));
    TRY_VOID(shell.update_tray_tooltip(text));
    return Json(nullptr);
  });
}

}  // namespace corvina::shell
