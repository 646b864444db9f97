#include <gtest/gtest.h>

#include "utf8.h"

namespace corvina::desktop {
namespace {

TEST(DesktopUtf8, Utf16LengthCountsPairsOutsideTheBasicPlane) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("a\u00e9\u20ac"), 3u);
  EXPECT_EQ(utf16_length("\U0001F600x"), 3u);
}

TEST(DesktopUtf8, StrictValidation) {
  for (std::string_view bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff"})
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  for (std::string_view good : {std::string_view(), std::string_view("plain"),
                                std::string_view("\u00e9\u20ac\U0001F600"), std::string_view("a\0b", 3)})
    EXPECT_TRUE(is_valid_utf8(good));
}

// A stand-in for xdg-open, first on PATH, that records the arguments it was given.
}  // namespace
}  // namespace corvina::desktop
