/*
 * Exercises the tray icon and the global key grab against a real display. The fixture initialises
 * GTK before each test body, and a skip or failure there keeps the body from running.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "global_shortcut.h"
#include "tray_icon.h"

namespace corvina::platform {
namespace {

class DesktopPresence : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under scripts/test-session";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
};

TEST_F(DesktopPresence, TrayIconTakesTitles) {
  auto tray = TrayIcon::create("corvina-test-tray");
  ASSERT_TRUE(tray.ok());
  (*tray)->set_title("Corvina\nSavings: $0.00");
  (*tray)->set_title("");
}

TEST_F(DesktopPresence, ShortcutGrabIsReleasedWithItsOwner) {
  int presses = 0;
  auto first = GlobalShortcut::bind("<Alt>F12", [&] { ++presses; });
  ASSERT_TRUE(first.ok()) << first.error().message;
  // Destroys the shortcut inside the still living result; its destructor gives up the grab.
  first->reset();
  // Once released, the same keys can be grabbed again.
  auto again = GlobalShortcut::bind("<Alt>F12", [&] { ++presses; });
  ASSERT_TRUE(again.ok()) << again.error().message;
  // No key is pressed here, so this shows that binding alone does not run the callback.
  EXPECT_EQ(presses, 0);

  auto unknown = GlobalShortcut::bind("<Alt>NoSuchKey", [] {});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "cannot grab <Alt>NoSuchKey");
}

}  // namespace
}  // namespace corvina::platform
