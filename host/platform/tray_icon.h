// An icon in the desktop's status area.
#pragma once

#include <memory>
#include <string>

#include "../base/result.h"

namespace corvina::platform {

class TrayIcon {
 public:
  // Main thread only. Shows the icon `id`; needs an open display. Status-notifier hosts show no
  // tooltip, so the caller keeps any tooltip text itself.
  static Result<std::unique_ptr<TrayIcon>> create(const std::string& id);
  ~TrayIcon();

  // Main thread only. The icon's title, which hosts that show any text at all show.
  void set_title(const std::string& text);

 private:
  struct Indicator;
  explicit TrayIcon(std::unique_ptr<Indicator> indicator);
  std::unique_ptr<Indicator> indicator_;
};

}  // namespace corvina::platform
