/*
 * Pins the built configuration to literal values, so a change to the version, window, policy or
 * icon has to be made here as well. Most tests build a fresh context from the embedded web files
 * and inspect one part of it; the last one calls the version parser directly.
 */
#include "app_config.h"

#include <gtest/gtest.h>

#include "maker_hosts.h"

namespace corvina::config {
namespace {

TEST(AppConfig, IdentityWindowAndServices) {
  auto context = build_app_context(embedded_web_files());
  ASSERT_TRUE(context.ok());
  const AppConfig& c = context->config;
  EXPECT_EQ(c.product_name, "Corvina");
  EXPECT_EQ(c.version, "1.53.127");
  EXPECT_EQ(c.semver.major, 1u);
  EXPECT_EQ(c.semver.minor, 53u);
  EXPECT_EQ(c.semver.patch, 127u);
  EXPECT_EQ(c.identifier, "no.tamrik.corvina");
  // Stops the test on a wrong count, since the next line indexes the first window.
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Corvina");
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1200, 800, 900, 600));
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(w.decorations);
  EXPECT_EQ(c.services["sql"]["preload"], Json::array({"sqlite:kvx.db"}));
  EXPECT_EQ(c.services["updater"]["endpoints"], Json::array({std::string(kMakerWebOrigin) + "/api/kvx/latest.json"}));
  // Checks the key's length only, which catches a truncated or badly joined literal but not a
  // changed character.
  EXPECT_EQ(c.services["updater"]["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(context->package.description, "Corvina \u2014 LLM traffic control through KESTREL");
}

TEST(AppConfig, PolicyIsOneLineInOrderWithHashesAfterSelf) {
  auto context = build_app_context(embedded_web_files());
  ASSERT_TRUE(context.ok());
  // Placeholder hashes are enough, because render_csp copies sources without checking their form.
  std::string policy = render_csp(context->config, {"'sha256-AAA='", "'sha256-BBB='"});
  EXPECT_EQ(
      policy,
      "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost https://tamrik.no https://api.tamrik.no; "
      "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
      "font-src 'self' https://fonts.gstatic.com; img-src 'self' data: asset: http://asset.localhost; "
      "object-src 'none'; base-uri 'self'; frame-ancestors 'none'");
}

TEST(AppConfig, DefaultIconIsOpaqueBrandColourWithAWhiteInitial) {
  auto context = build_app_context(embedded_web_files());
  ASSERT_TRUE(context.ok());
  const IconPixels& px = context->default_icon;
  // 32 x 32 pixels of four bytes each make 4096.
  EXPECT_EQ(px.size(), 4096u);
  int white = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i + 3], 255);
    bool is_white = px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255;
    bool is_brand = px[i] == 0 && px[i + 1] == 180 && px[i + 2] == 216;
    EXPECT_TRUE(is_white || is_brand);
    white += is_white;
  }
  // A loose lower bound: the glyph has 13 inked cells of 3 x 3 pixels, so 117 are white.
  EXPECT_GT(white, 50);
}

TEST(AppConfig, SemverParsing) {
  EXPECT_TRUE(parse_semver("1.53.127").ok());
  // Covers a missing part, trailing text, and parts with no digits, as in "1..2", where the second
  // number starts at a dot.
  for (const char* bad : {"1.53", "1.53.127.1", "1..2", "a.b.c", "1.2.3-beta", ""})
    EXPECT_FALSE(parse_semver(bad).ok()) << bad;
}

}  // namespace
}  // namespace corvina::config
