/*
 * Runs percent_decode over a table of inputs, once with "+" kept and once with "+" read as a
 * space.
 */
#include "percent.h"

#include <gtest/gtest.h>

namespace corvina {
namespace {

TEST(PercentDecode, EscapesAndWhatIsLeftAlone) {
  struct Case {
    std::string_view in;
    std::string out;
    std::string out_form;  // with "+" read as a space
  };
  // In "%%41" the first "%" is followed by "%4", so it stays and decoding resumes at "%41". In
  // "a+b%2B" the escaped plus stays a plus in both readings.
  const Case cases[] = {
      {"", "", ""},
      {"/a%20b", "/a b", "/a b"},
      {"%4a%4A", "JJ", "JJ"},
      {"%zz%4%", "%zz%4%", "%zz%4%"},  // not two hex digits: kept
      {"ends%4", "ends%4", "ends%4"},
      {"%2", "%2", "%2"},
      {"a+b%2B", "a+b+", "a b+"},
      {"%00%ff%C3%A6", std::string("\0\xff\xc3\xa6", 4), std::string("\0\xff\xc3\xa6", 4)},
      {"%%41", "%A", "%A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
    EXPECT_EQ(percent_decode(c.in, PlusSign::kSpace), c.out_form) << c.in;
  }
}

}  // namespace
}  // namespace corvina
