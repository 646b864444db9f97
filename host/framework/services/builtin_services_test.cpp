/*
 * Pins down how page input is checked and read, without opening a window. The address tests walk a
 * table of inputs and print the one that fails. The option tests parse small JSON texts and
 * compare each field with its default, its clamped value or the value given.
 */
#include "builtin_services.h"

#include <gtest/gtest.h>

namespace corvina::services {
namespace {

TEST(ShellOpen, OnlyWebAndMailAddresses) {
  struct Case {
    std::string address;
    bool ok;
  };
  const Case cases[] = {
      {"https://tamrik.no/help", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:support@tamrik.no", true},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"https:", false},
      {"https://", false},
      {"https:example.com", false},
      {"--help", false},
      {"", false},
      {"https://example.com/ --x", false},
      {"https://example.com/\nx", false},
      {std::string("https://example.com/\0x", 22), false},
      {"https://example.com/\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_shell_address(c.address).ok(), c.ok) << c.address;
}

TEST(AppRelativePage, OurPagesOnly) {
  struct Case {
    std::string url;
    bool ok;
  };
  // A colon in the query is accepted, but one that ends a scheme is not. A leading "//" names
  // another host, although it starts with a slash like a path.
  const Case cases[] = {
      {"/quickchat", true},
      {"index.html", true},
      {"/settings?tab=a:b", true},
      {"/#/chat", true},
      {"https://evil.example/", false},
      {"//evil.example/x", false},
      {"corvina://localhost/x", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"\\\\evil.example\\x", false},
      {"/a\\b", false},
      {"", false},
      {"/a\nb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app_relative_page(c.url).ok(), c.ok) << c.url;
}

TEST(Options, NestedOrFlat) {
  Json nested = Json::parse(R"({"options":{"title":"T"}})");
  Json flat = Json::parse(R"({"title":"F"})");
  EXPECT_EQ(options_of(nested)["title"], "T");
  EXPECT_EQ(options_of(flat)["title"], "F");
  // options_of may return a reference to its argument; the temporary lives until the end of this
  // expression, so is_string still reads a live value.
  EXPECT_TRUE(options_of(Json("x")).is_string());
}

// A new window's options: defaults for what is absent or of another type, sizes within reach.
TEST(WindowOptions, LenientWithDefaults) {
  auto defaults = read_window_options(Json::parse(R"({"options":{"label":"w"}})"));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->config.label, "w");
  EXPECT_EQ(defaults->config.page, "index.html");
  EXPECT_EQ(defaults->config.title, "Corvina");
  EXPECT_EQ(defaults->config.width, 800);
  EXPECT_EQ(defaults->config.height, 600);
  EXPECT_TRUE(defaults->config.decorations);
  EXPECT_TRUE(defaults->visible);
  EXPECT_FALSE(defaults->always_on_top);

  // Flat arguments this time. A height of 2e9 is a number but out of reach, so the default 600 is
  // expected, while a negative minimum becomes 0. Neither "no" nor 1 counts as a boolean.
  auto mistyped = read_window_options(Json::parse(
      R"({"label":"w","url":5,"title":null,"width":"9","height":2e9,"visible":"no","alwaysOnTop":1,"minWidth":-40})"));
  ASSERT_TRUE(mistyped.ok());
  EXPECT_EQ(mistyped->config.page, "index.html");
  EXPECT_EQ(mistyped->config.title, "Corvina");
  EXPECT_EQ(mistyped->config.width, 800);
  EXPECT_EQ(mistyped->config.height, 600);
  EXPECT_EQ(mistyped->config.min_width, 0);
  EXPECT_TRUE(mistyped->visible);
  EXPECT_FALSE(mistyped->always_on_top);

  // The fraction of 420.7 is cut off, and a height of 0 is raised to 1 instead of falling back to
  // 600.
  auto given = read_window_options(
      Json::parse(R"({"label":"q","url":"/quickchat","width":420.7,"height":0,"visible":false,"skipTaskbar":true})"));
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->config.page, "/quickchat");
  EXPECT_EQ(given->config.width, 420);
  EXPECT_EQ(given->config.height, 1);
  EXPECT_FALSE(given->visible);
  EXPECT_TRUE(given->skip_taskbar);

  // The label has no default, so a wrong type fails the call.
  EXPECT_EQ(read_window_options(Json::parse(R"({"label":3})")).error().message, "a new window needs a text label");
  EXPECT_FALSE(read_window_options(Json::parse(R"({"label":"w","url":"https://evil.example/"})")).ok());
}

}  // namespace
}  // namespace corvina::services
