// The fixed application configuration, built once at start-up and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../base/json.h"
#include "../base/result.h"
#include "embedded_files.h"

namespace corvina::config {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool maximized = false;
  bool decorations = true;
  bool resizable = true;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string description;
  std::string crate_name;
  std::string authors;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemVer semver;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Directive name and its sources, in order.
  std::vector<std::pair<std::string, std::vector<std::string>>> csp;
  Json services;  // built-in service name -> settings object
#ifdef CORVINA_DEVELOPMENT_BUILD
  std::string dev_url;
#endif
  std::string frontend_dist;
};

inline constexpr int kIconSize = 32;
using IconPixels = std::array<uint8_t, kIconSize * kIconSize * 4>;

struct AppContext {
  AppConfig config;
  PackageInfo package;
  IconPixels default_icon;
  const EmbeddedFiles* files = nullptr;
};

// Builds the whole context. Called once, by start-up, on the configuration thread.
Result<AppContext> build_app_context(const EmbeddedFiles& files);

// Parses "major.minor.patch" with whole-number parts.
Result<SemVer> parse_semver(const std::string& text);

// The configured policy written out as one header line, with `extra_script_sources` appended
// to `script-src`.
std::string render_csp(const AppConfig& config, const std::vector<std::string>& extra_script_sources);

// The update-signature public key (the Base64 text of a minisign public key file).
extern const char* const kUpdatePublicKey;

}  // namespace corvina::config
