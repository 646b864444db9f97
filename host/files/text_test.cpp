#include "text.h"

#include <gtest/gtest.h>

namespace corvina::files {
namespace {

TEST(Utf8, ChecksValidityAndAscii) {
  struct Case {
    std::string bytes;
    bool valid;
    bool ascii;
  };
  const std::string long_ascii(40, 'a');
  const Case cases[] = {
      {"", true, true},
      {long_ascii, true, true},
      {"caf\xC3\xA9", true, false},
      {"\xF0\x9F\x98\x80", true, false},
      {long_ascii + "\xFF", false, false},
      {"\xC0\x80", false, false},          // overlong
      {"\xED\xA0\x80", false, false},      // surrogate
      {"\xF4\x90\x80\x80", false, false},  // above U+10FFFF
      {"\xE2\x82", false, false},          // cut short
      {long_ascii + "\xE2\x82\xAC" + long_ascii, true, false},
  };
  for (const auto& c : cases) {
    Utf8Check check = check_utf8(c.bytes);
    EXPECT_EQ(check.valid, c.valid) << c.bytes;
    EXPECT_EQ(check.ascii, c.ascii) << c.bytes;
  }
}

TEST(Utf8, LossyTextReplacesEachIllFormedPiece) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98x", "\xEF\xBF\xBDx"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lossy_text(in), out) << in;
}

TEST(Utf8, LowerCasesByUnicodeDefaultRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{", "abcdefghijklmnopqrstuvwxyz@[`{"},
      {"Grand Total: 42", "grand total: 42"},
      {"R\xC3\x89PORT", "r\xC3\xA9port"},                        // RÉPORT
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ -> σας (final sigma)
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + combining dot
      {"\xE2\x84\xAA", "k"},                                     // KELVIN SIGN
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lower(in), out) << in;
}

TEST(Utf8, FirstScalarsCountsCharactersNotBytes) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(first_scalars(text, 0), "");
  EXPECT_EQ(first_scalars(text, 2), "a\xC3\xA9");
  EXPECT_EQ(first_scalars(text, 4), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(first_scalars(text, 99), text);
}

}  // namespace
}  // namespace corvina::files
