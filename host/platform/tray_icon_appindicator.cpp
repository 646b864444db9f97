/*
 * Shows the tray icon through an AppIndicator object, which a small owner struct holds and
 * releases with the icon.
 */
#include <libayatana-appindicator/app-indicator.h>

#include "tray_icon.h"

namespace corvina::platform {

struct TrayIcon::Indicator {
  explicit Indicator(AppIndicator* handle) : handle(handle) {}
  ~Indicator() { g_object_unref(handle); }
  AppIndicator* handle;
};

TrayIcon::TrayIcon(std::unique_ptr<Indicator> indicator) : indicator_(std::move(indicator)) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const std::string& id) {
  AppIndicator* handle = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!handle) return fail("cannot build the tray icon " + id);
  auto indicator = std::make_unique<Indicator>(handle);
  // A new indicator starts out passive, so it stays hidden until this call.
  app_indicator_set_status(handle, APP_INDICATOR_STATUS_ACTIVE);
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(indicator)));
}

// Defined here because destroying the unique_ptr needs the complete Indicator type.
TrayIcon::~TrayIcon() = default;

void TrayIcon::set_title(const std::string& text) { app_indicator_set_title(indicator_->handle, text.c_str()); }

}  // namespace corvina::platform
