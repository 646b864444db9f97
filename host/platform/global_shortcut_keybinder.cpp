#include <keybinder.h>

#include "global_shortcut.h"

namespace corvina::platform {

Result<std::unique_ptr<GlobalShortcut>> GlobalShortcut::bind(const std::string& accelerator,
                                                             std::function<void()> on_press) {
  // keybinder_init adds a filter to the root window each time it runs; once is enough.
  static const bool initialised = (keybinder_init(), true);
  (void)initialised;
  std::unique_ptr<GlobalShortcut> shortcut(new GlobalShortcut(accelerator, std::move(on_press)));
  shortcut->bound_ = keybinder_bind(
      shortcut->accelerator_.c_str(), [](const char*, void* self) { static_cast<GlobalShortcut*>(self)->on_press_(); },
      shortcut.get());
  if (!shortcut->bound_) return fail("cannot grab " + accelerator);
  return shortcut;
}

GlobalShortcut::~GlobalShortcut() {
  if (bound_) keybinder_unbind_all(accelerator_.c_str());
}

}  // namespace corvina::platform
