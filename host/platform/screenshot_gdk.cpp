#include "screenshot.h"

#include <gdk/gdk.h>

namespace corvina::platform {

Result<std::vector<uint8_t>> capture_primary_screen_png() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display is open");
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return fail("the display has no root window");

  GdkRectangle area{};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X servers without RandR (Xvfb among them) may name no primary monitor; the first one is it.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    gdk_monitor_get_geometry(monitor, &area);
  } else {
    area.width = gdk_window_get_width(root);
    area.height = gdk_window_get_height(root);
  }
  if (area.width <= 0 || area.height <= 0) return fail("the primary screen has no size");

  // Reading back a root window works on X11 only; elsewhere this answers nothing.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height);
  if (!pixbuf) return fail("the screen could not be read (the display server does not allow it)");

  g_autofree gchar* buffer = nullptr;
  gsize size = 0;
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr))
    return fail(error && error->message ? error->message : "the picture could not be encoded as PNG");
  auto* begin = reinterpret_cast<const uint8_t*>(buffer);
  return std::vector<uint8_t>(begin, begin + size);
}

}  // namespace corvina::platform
