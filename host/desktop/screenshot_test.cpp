// Needs an X display (scripts/test-session starts a virtual one).
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "../testing/test_dispatcher.h"
#include "gui_commands.h"

namespace corvina::desktop {
namespace {

// Decodes the reply back into a picture and compares its size with the root window's, so both the
// Base64 and the PNG layer have to be right.
TEST(DesktopScreenshot, PrimaryScreenAsBase64Png) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under scripts/test-session";
  // GDK heeds this only before the display is opened, so it precedes gdk_init_check.
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
  TestDispatcher host(register_gui_commands);
  auto reply = host.call("take_screenshot");
  ASSERT_TRUE(reply) << reply.error().message;
  ASSERT_TRUE(reply->is_string());

  gsize size = 0;
  g_autofree guchar* png = g_base64_decode(reply->get<std::string>().c_str(), &size);
  // Naming the type makes the loader accept PNG data only, not any format it could detect.
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png, size, nullptr));
  // Closing ends the data; a truncated picture would fail here.
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  // The loader owns the picture, so it is not released separately.
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(picture, nullptr);
  // The test session's only screen fills the whole root window.
  GdkWindow* root = gdk_get_default_root_window();
  EXPECT_EQ(gdk_pixbuf_get_width(picture), gdk_window_get_width(root));
  EXPECT_EQ(gdk_pixbuf_get_height(picture), gdk_window_get_height(root));
}

}  // namespace
}  // namespace corvina::desktop
