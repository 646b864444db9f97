/*
 * Checks Base64 in both directions on fixed pairs and on a longer run of bytes, then on texts the
 * decoder has to refuse.
 */
#include "base64.h"

#include <gtest/gtest.h>

namespace corvina {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {std::string(1, '\0'), "AA=="},
      {"\xff\xfe", "//4="},
      {"Man", "TWFu"},
      {std::string("\x00\x01\x02\x03\xfa\xfb\xfc", 7), "AAECA/r7/A=="}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);
  }
  std::string every;
  // 769 bytes are one more than a multiple of three, so the text ends in `==`. As 7919 is odd, 256
  // steps in a row go through all byte values.
  for (int i = 0; i < 3 * 256 + 1; ++i) every += char(i * 7919);
  auto round = base64_decode(base64_encode(every));
  ASSERT_TRUE(round);
  EXPECT_EQ(std::string(round->begin(), round->end()), every);
}

TEST(Base64, RefusesAnythingElse) {
  // Covers lengths that are no multiple of four, characters outside the alphabet, and `=` anywhere
  // but at the end.
  for (std::string_view bad : {"A", "AB=C", "A*==", "AA=A", "====", "AAA=AAAA", "AA\nAA", "AAAA "})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace corvina
