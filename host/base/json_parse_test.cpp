/*
 * Runs parse_json and parse_plain_json over accepted, refused and too deeply nested texts, and
 * compares the results with what nlohmann's own parser makes of the same input. Accepted texts
 * must give the same dump and, for parse_json, the same kind for each number. Refused ones must
 * fail with the "invalid JSON: " prefix, or with the depth message when the nesting limit is
 * passed. Two helpers serve the tests: one builds nested text of a chosen depth, the other spells
 * out a document with its number kinds.
 */
#include "json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace corvina {
namespace {

// Gives `depth` opening characters and then as many closing ones: depth 3 gives "[[[]]]", whose
// innermost array is empty, so the text has exactly `depth` levels.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonParse, TakesDocumentsUpToTheDepthLimitInKeyOrder) {
  auto parsed = parse_json(R"({"b":1,"a":[true,null,"x"]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // "b" stands before "a" in the input, so a parser that sorted its keys would fail here.
  EXPECT_EQ(parsed->dump(), R"({"b":1,"a":[true,null,"x"]})");
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).ok());
  std::string objects;
  // Each round opens one object, 512 in all; the 0 placed in the innermost one is a plain value
  // and adds no level, so the text sits exactly at the limit.
  for (std::size_t i = 0; i < kMaxJsonDepth; ++i) objects += R"({"k":)";
  objects += "0" + std::string(kMaxJsonDepth, '}');
  EXPECT_TRUE(parse_json(objects).ok());
}

// The value with the kind of every number in it: the library keeps unsigned, signed and floating
// numbers apart, and a reader must make the same choice.
std::string with_kinds(const Json& value) {
  std::string out = value.type_name();
  if (value.is_number_unsigned()) out = "unsigned";
  // is_number_integer() is true for unsigned numbers as well, so they have to be excluded here or
  // they would be renamed "signed".
  if (value.is_number_integer() && !value.is_number_unsigned()) out = "signed";
  if (value.is_structured()) {
    out += '(';
    // For an array, items() gives the index as the key: [7,-7] becomes "array(0:unsigned
    // 7,1:signed -7,) ".
    for (const auto& [key, item] : value.items()) out += key + ":" + with_kinds(item) + ",";
    out += ')';
  }
  return out + " " + (value.is_structured() ? "" : value.dump());
}

TEST(JsonParse, ReadsEveryDocumentAsTheLibraryDoes) {
  const char* texts[] = {
      R"j({"kind":"batch","page":"ab12","items":[{"kind":"invoke","id":7,"cmd":"plugin:sql|execute","args":{"db":"sqlite:kvx.db","query":"INSERT INTO m VALUES ($1, $2)","values":["x",3]}}]})j",
      " \t\r\n[ 1 , [ ] , { } , \"\" ] \n",
      R"j(["\"\\\/\b\f\n\r\t", "\u0041\u00e6\u20ac\ud83d\ude00", "\u0000", "æøå 😀 €"])j",
      R"j({"b":1,"a":2,"b":3})j",
      R"j([0, -0, 7, -7, 123456789012345678, -123456789012345678, 1234567890123456789, 18446744073709551615,
          18446744073709551616, -9223372036854775808, -9223372036854775809, 99999999999999999999999])j",
      R"j([0.0, -0.0, 1.0, 1.5, -2.25e-3, 1e2, 1E+2, 2e-2, 0.1, 1.7976931348623157e308, 5e-324, 1e-400, 123.456e1])j",
      "true",
      "false",
      "null",
      "\"text\"",
      "-12",
      "3.5",
  };
  for (const char* text : texts) {
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
    Json library = Json::parse(text);
    EXPECT_EQ(parsed->dump(), library.dump()) << text;
    // The dump alone can hide a difference: 0 is read as unsigned and -0 as signed, yet both are
    // written as "0".
    EXPECT_EQ(with_kinds(*parsed), with_kinds(library)) << text;
    auto plain = parse_plain_json(text);
    ASSERT_TRUE(plain.ok()) << text;
    // The expected text comes from the plain type too, since its sorted keys would not match the
    // ordered dump.
    EXPECT_EQ(plain->dump(), nlohmann::json::parse(text).dump()) << text;
  }
}

TEST(JsonParse, RefusesWhatTheLibraryRefuses) {
  // Held as std::string, not const char*, so that the entry with a NUL byte inside keeps its full
  // five bytes.
  const std::string texts[] = {
      "",
      " ",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{a:1}",
      "[1 2]",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "+1",
      "tru",
      "nul",
      "[\"\\x\"]",
      "\"\\u12\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"a\nb\"",
      std::string("\"a\0b\"", 5),
      "\"\xff\"",
      "\"\xc3\"",
      "\"\xed\xa0\x80\"",
      "\"\xc0\xaf\"",
      "[1e999]",
      "\"open",
      "[",
      "{",
      "[] []",
      "// x\n1",
      "NaN",
      "Infinity",
  };
  for (const auto& text : texts) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.error().message.starts_with("invalid JSON: ")) << parsed.error().message;
    // Checks the list itself: a text that the library accepts does not belong here.
    EXPECT_FALSE(Json::accept(text)) << text;
  }
}

TEST(JsonParse, RefusesDeeperNestingWithoutRecursing) {
  // 60,000 levels (about 120 KB) once ended the process when the document was copied.
  for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{60'000}, std::size_t{1'000'000}}) {
    // The first depth, 513, is the smallest one refused, next to the 512 accepted above.
    auto parsed = parse_json(nested(depth));
    ASSERT_FALSE(parsed.ok()) << depth;
    EXPECT_EQ(parsed.error().message, "JSON nested deeper than 512 levels");
  }
  // The limit also holds for arrays inside an object, and for the plain parser.
  auto objects = parse_plain_json(R"({"a":)" + nested(600, '[', ']') + "}");
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error().message, "JSON nested deeper than 512 levels");
  // A caller's own limit replaces the default.
  EXPECT_FALSE(parse_json(R"({"id":)" + nested(60'000) + "}", 10).ok());
}

TEST(JsonParse, NamesWhyTextIsNoJson) {
  struct Case {
    std::string text;
    std::string starts;
  };
  for (const auto& c : std::vector<Case>{{"", "invalid JSON: "},
                                         {"{", "invalid JSON: "},
                                         {"[1,]", "invalid JSON: "},
                                         {"\"\xff\"", "invalid JSON: "},
                                         {"1 2", "invalid JSON: "}}) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_TRUE(parsed.error().message.starts_with(c.starts)) << parsed.error().message;
    // nlohmann starts its exception texts with "[json.exception."; the message must give the
    // reason without that tag.
    EXPECT_EQ(parsed.error().message.find("[json.exception"), std::string::npos) << parsed.error().message;
  }
}

}  // namespace
}  // namespace corvina
