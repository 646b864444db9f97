#include "json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace corvina {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonParse, TakesDocumentsUpToTheDepthLimitInKeyOrder) {
  auto parsed = parse_json(R"({"b":1,"a":[true,null,"x"]})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->dump(), R"({"b":1,"a":[true,null,"x"]})");
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)).ok());
  std::string objects;
  for (std::size_t i = 0; i < kMaxJsonDepth; ++i) objects += R"({"k":)";
  objects += "0" + std::string(kMaxJsonDepth, '}');
  EXPECT_TRUE(parse_json(objects).ok());
}

TEST(JsonParse, RefusesDeeperNestingWithoutRecursing) {
  // 60,000 levels (about 120 KB) once ended the process when the document was copied.
  for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{60'000}, std::size_t{1'000'000}}) {
    auto parsed = parse_json(nested(depth));
    ASSERT_FALSE(parsed.ok()) << depth;
    EXPECT_EQ(parsed.error().message, "JSON nested deeper than 512 levels");
  }
  auto objects = parse_plain_json(R"({"a":)" + nested(600, '[', ']') + "}");
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error().message, "JSON nested deeper than 512 levels");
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
    EXPECT_EQ(parsed.error().message.find("[json.exception"), std::string::npos) << parsed.error().message;
  }
}

}  // namespace
}  // namespace corvina
