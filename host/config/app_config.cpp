/*
 * Builds the application's configuration from constants in code, so nothing is read from disk or
 * the environment. build_app_context fills the context in one pass, parsing the version with
 * parse_semver and drawing the icon pixel by pixel. render_csp later turns the stored policy into
 * header text, which lets the caller add script sources that the configuration does not hold.
 */
#include "app_config.h"

#include <charconv>

#include "maker_hosts.h"

namespace corvina::config {

const char* const kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTlGREU0OERGMzQ1RUU5NgpSV1NXN2tYemplVDlHVzQxYlBa"
    "TmZVaHMxZ1VCVWJvQnoxL1JYQkJ1Q3I3eXpVT1NMWnFrYmF0dAo=";

namespace {

// A 5x7 "C", scaled by three and centred in the icon.
constexpr std::array<const char*, 7> kInitial = {
    ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.",
};

IconPixels make_default_icon() {
  IconPixels pixels{};
  // The integer margins are (32 - 15) / 2 = 8 and (32 - 21) / 2 = 5, so the letter covers x 8 to
  // 22 and y 5 to 25.
  constexpr int kScale = 3, kLeft = (kIconSize - 5 * kScale) / 2, kTop = (kIconSize - 7 * kScale) / 2;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      int gx = (x - kLeft) / kScale, gy = (y - kTop) / kScale;
      // The tests against kLeft and kTop are needed because division truncates towards zero: x = 6
      // gives (6 - 8) / 3 = 0, which would pass for column 0. All bounds come before the kInitial
      // lookup, so it is not indexed outside the glyph.
      bool ink = x >= kLeft && y >= kTop && gx < 5 && gy < 7 && kInitial[gy][gx] == '#';
      uint8_t* p = &pixels[(y * kIconSize + x) * 4];
      p[0] = ink ? 255 : 0;
      p[1] = ink ? 255 : 180;
      p[2] = ink ? 255 : 216;
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace

Result<SemVer> parse_semver(const std::string& text) {
  SemVer v;
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    // from_chars accepts no sign or leading space for an unsigned type, and a number too large for
    // 64 bits sets ec, so each of these fails.
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return fail("invalid version: " + text);
    p = next;
    // A dot is required after the first two parts only; "1.53" fails here because the text ends
    // where the second dot should be.
    if (i < 2) {
      if (p == end || *p != '.') return fail("invalid version: " + text);
      ++p;
    }
  }
  // The whole text must be used up, which refuses "1.2.3-beta" and a fourth part.
  if (p != end) return fail("invalid version: " + text);
  return v;
}

std::string render_csp(const AppConfig& config, const std::vector<std::string>& extra_script_sources) {
  std::string out;
  for (const auto& [directive, sources] : config.csp) {
    if (!out.empty()) out += "; ";
    out += directive;
    for (const auto& source : sources) out += " " + source;
    // The extra sources follow the configured ones, and a policy without a script-src entry would
    // drop them.
    if (directive == "script-src")
      for (const auto& source : extra_script_sources) out += " " + source;
  }
  return out;
}

Result<AppContext> build_app_context(const EmbeddedFiles& files) {
  AppContext context;
  AppConfig& c = context.config;
  c.product_name = "Corvina";
  c.version = "1.53.127";
  c.semver = TRY(parse_semver(c.version));
  c.identifier = "no.tamrik.corvina";
  c.frontend_dist = "../dist";
#ifdef CORVINA_DEVELOPMENT_BUILD
  c.dev_url = "http://localhost:1420/";
#endif

  c.windows.push_back(WindowConfig{
      .label = "main",
      .page = "index.html",
      .title = "Corvina",
      .width = 1200,
      .height = 800,
      .min_width = 900,
      .min_height = 600,
      .maximized = true,
      .decorations = false,
      .resizable = true,
  });

  const std::string web(kMakerWebOrigin), api(kMakerApiOrigin);
  c.csp = {
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'", "ipc:", "http://ipc.localhost", web, api}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'", std::string(kFontStylesheetOrigin)}},
      {"font-src", {"'self'", std::string(kFontFileOrigin)}},
      {"img-src", {"'self'", "data:", "asset:", "http://asset.localhost"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"frame-ancestors", {"'none'"}},
  };

  c.services = Json::object();
  c.services["sql"] = Json{{"preload", Json::array({"sqlite:kvx.db"})}};
  c.services["updater"] = Json{
      {"active", true},
      {"dialog", false},
      {"endpoints", Json::array({web + "/api/kvx/latest.json"})},
      {"pubkey", kUpdatePublicKey},
  };

  context.package = PackageInfo{
      .name = c.product_name,
      .version = c.version,
      .description = "Corvina \u2014 LLM traffic control through KESTREL",
      .crate_name = "corvina",
      .authors = "Tamrik AS",
  };
  context.default_icon = make_default_icon();
  // Only the address is kept, so files must outlive the context.
  context.files = &files;
  return context;
}

}  // namespace corvina::config
