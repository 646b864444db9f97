/*
 * Checks the ASCII helpers on case folding, on bytes outside ASCII and on trimming with the
 * different white-space sets.
 */
#include "ascii.h"

#include <gtest/gtest.h>

namespace corvina::ascii {
namespace {

TEST(Ascii, CaseAndTrim) {
  EXPECT_TRUE(iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(iequals("content-type", "content-typ"));
  // Only ASCII letters fold: bytes of other scripts compare as they are.
  EXPECT_FALSE(iequals("\xC3\x86", "\xC3\xA6"));
  // The two bytes after the space are one non-ASCII letter and come through unchanged.
  EXPECT_EQ(lower("UTF-8 \xC3\x86"), "utf-8 \xC3\x86");

  struct Case {
    std::string_view text, set, trimmed;
  };
  // The text framed by \v appears twice: kCWhiteSpace strips it, while kWhiteSpace has no vertical
  // tab and leaves it whole. White space alone trims to an empty text.
  const Case cases[] = {
      {"  a b \t", kTabOrSpace, "a b"},
      {"\r\n sig \r\n", kLineWhiteSpace, "sig"},
      {"\f utf-8\n", kWhiteSpace, "utf-8"},
      {"\v1.2\v", kCWhiteSpace, "1.2"},
      {"\v1.2\v", kWhiteSpace, "\v1.2\v"},
      {" \t ", kTabOrSpace, ""},
      {"", kWhiteSpace, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text, c.set), c.trimmed) << c.text;
  EXPECT_EQ(trim_start(" x ", kTabOrSpace), "x ");
  EXPECT_EQ(trim_end(" x \r\n", kLineWhiteSpace), " x");
}

}  // namespace
}  // namespace corvina::ascii
