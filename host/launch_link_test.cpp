/*
 * Runs first_launch_link over a table of argument lists and compares each answer with the expected
 * link. The table fixes the rule: exact, case-sensitive prefix, first match wins, and the rest of
 * the argument is returned untouched.
 */
#include "launch_link.h"

#include <gtest/gtest.h>

namespace corvina {
namespace {

TEST(LaunchLink, FirstArgumentWithTheExactPrefix) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  // The program path is searched like the other arguments, and the bare prefix already counts as a
  // link.
  const Case cases[] = {
      {{"corvina"}, std::nullopt},
      {{"corvina", "tamrik-kvx://"}, "tamrik-kvx://"},
      {{"corvina", "tamrik-kvx:/"}, std::nullopt},
      {{"corvina", "TAMRIK-KVX://cb?code=1"}, std::nullopt},
      {{"corvina", " tamrik-kvx://x"}, std::nullopt},
      {{"corvina", "--flag", "tamrik-kvx://cb?code=1"}, "tamrik-kvx://cb?code=1"},
      {{"corvina", "tamrik-kvx://first", "tamrik-kvx://second"}, "tamrik-kvx://first"},
      {{"tamrik-kvx://as-program-path", "tamrik-kvx://x"}, "tamrik-kvx://as-program-path"},
      {{"corvina", "tamrik-kvx://not a url \xff"}, "tamrik-kvx://not a url \xff"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_launch_link(c.args), c.link);
}

}  // namespace
}  // namespace corvina
