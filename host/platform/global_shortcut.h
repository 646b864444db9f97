// A key combination that reaches the program whichever window has the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "../base/result.h"

namespace corvina::platform {

class GlobalShortcut {
 public:
  // Main thread only. Grabs `accelerator` (GTK's spelling, e.g. "<Alt>L") on the X11 display;
  // `on_press` runs on the main thread at each press (a release is never reported). Plain Wayland
  // has no global grab: there the grab fails.
  static Result<std::unique_ptr<GlobalShortcut>> bind(const std::string& accelerator, std::function<void()> on_press);
  // Releases the grab.
  ~GlobalShortcut();

  GlobalShortcut(const GlobalShortcut&) = delete;
  GlobalShortcut& operator=(const GlobalShortcut&) = delete;

 private:
  GlobalShortcut(std::string accelerator, std::function<void()> on_press)
      : accelerator_(std::move(accelerator)), on_press_(std::move(on_press)) {}

  std::string accelerator_;
  std::function<void()> on_press_;
  bool bound_ = false;
};

}  // namespace corvina::platform
