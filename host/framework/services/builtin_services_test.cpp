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
  EXPECT_TRUE(options_of(Json("x")).is_string());
}

}  // namespace
}  // namespace corvina::services
