/*
 * Registers take_screenshot, which replies with the primary screen's PNG bytes as one Base64
 * string.
 */
#include "gui_commands.h"

#include <glib.h>

#include "../base/dispatcher.h"
#include "../platform/screenshot.h"

namespace corvina::desktop {

void register_gui_commands(Dispatcher& dispatcher) {
  dispatcher.add("take_screenshot", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    auto png = platform::capture_primary_screen_png();
    if (!png) return fail("Screenshot failed: " + png.error().message);
    // GLib allocates this buffer; g_autofree releases it after the reply has taken its own copy.
    g_autofree gchar* base64 = g_base64_encode(png->data(), png->size());
    return Json(std::string(base64));
  });
}

}  // namespace corvina::desktop
