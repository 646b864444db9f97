/*
 * Turns environment variables into the overrides that test builds use for connecting, trust,
 * public addresses and time limits; nothing is cached, and without CORVINA_TEST_SEAMS the file
 * compiles to nothing.
 */
#include "test_seams.h"

#ifdef CORVINA_TEST_SEAMS

#include <cstdlib>

namespace corvina::net {
namespace {

// Splits at commas and drops empty items, so "a,,b" gives "a" and "b". An unset variable gives an
// empty list. Spaces are kept as part of an item.
std::vector<std::string> env_list(const char* name) {
  std::vector<std::string> out;
  const char* value = std::getenv(name);
  if (!value) return out;
  std::string_view rest = value;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

std::vector<std::string> test_seams_connect_to() { return env_list("CORVINA_TEST_RESOLVE"); }

std::optional<std::string> test_seams_ca_file() {
  const char* value = std::getenv("CORVINA_TEST_CA");
  // An empty value counts as unset.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool test_seams_public_address(std::string_view address) {
  // The comparison is exact text, so an address must be written the same way in both places.
  for (const auto& item : env_list("CORVINA_TEST_PUBLIC_ADDRESSES"))
    if (item == address) return true;
  return false;
}

std::optional<std::chrono::milliseconds> test_seams_fetch_timeout() {
  const char* value = std::getenv("CORVINA_TEST_FETCH_TIMEOUT_MS");
  if (!value || !*value) return std::nullopt;
  // Parsing stops at the first character that is no digit: "250ms" gives 250, and text without a
  // number gives 0.
  return std::chrono::milliseconds(std::strtoll(value, nullptr, 10));
}

std::optional<std::chrono::milliseconds> test_seams_stall_limit() {
  const char* value = std::getenv("CORVINA_TEST_STALL_MS");
  if (!value || !*value) return std::nullopt;
  return std::chrono::milliseconds(std::strtoll(value, nullptr, 10));
}

}  // namespace corvina::net

#endif
