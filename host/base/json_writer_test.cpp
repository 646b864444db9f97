#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvina {
namespace {

TEST(JsonWriter, WritesTextAndEscapesAsJsonRequires) {
  struct Case {
    Json value;
    std::string utf8;
    std::string ascii;
  };
  const std::vector<Case> cases = {
      {Json("plain"), R"("plain")", R"("plain")"},
      {Json("q\"b\\s/"), R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {Json("\b\f\n\r\t\x01\x1f"), R"("\b\f\n\r\t\u0001\u001f")", R"("\b\f\n\r\t\u0001\u001f")"},
      {Json("æøå"), "\"æøå\"", R"("\u00e6\u00f8\u00e5")"},
      {Json("€"), "\"€\"", R"("\u20ac")"},
      {Json("a😀b"), "\"a😀b\"", R"("a\ud83d\ude00b")"},
      {Json("\xEF\xBF\xBD"), "\"\xEF\xBF\xBD\"", R"("\ufffd")"},
      // Ill-formed: a lone continuation, a cut sequence, an overlong form, a surrogate, a 4-byte cut at its end.
      {Json(std::string("a\x80z")), "\"a\xEF\xBF\xBDz\"", R"("a\ufffdz")"},
      {Json(std::string("\xC3")), "\"\xEF\xBF\xBD\"", R"("\ufffd")"},
      {Json(std::string("\xC0\xAF")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("\ufffd\ufffd")"},
      {Json(std::string("\xED\xA0\x80")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", R"("\ufffd\ufffd\ufffd")"},
      {Json(std::string("\xF0\x9F\x98")), "\"\xEF\xBF\xBD\"", R"("\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json_text(c.value, JsonText::kUtf8), c.utf8);
    EXPECT_EQ(to_json_text(c.value, JsonText::kAsciiOnly), c.ascii);
  }
}

TEST(JsonWriter, ReadsBackAsTheSameValueInKeyOrder) {
  Json value = Json::parse(R"({"z":1,"a":[true,false,null,-7,18446744073709551615,1.5,-0.25,1e300],
                              "m":{"k":"v","é":"ø"},"e":[],"o":{}})");
  for (auto form : {JsonText::kUtf8, JsonText::kAsciiOnly}) {
    std::string text = to_json_text(value, form);
    EXPECT_EQ(Json::parse(text), value);
    EXPECT_EQ(text.find("\"z\""), 1u);  // first key stays first
  }
  EXPECT_EQ(to_json_text(Json(std::nan("")), JsonText::kUtf8), "null");
  EXPECT_EQ(to_json_text(Json(std::numeric_limits<double>::infinity()), JsonText::kUtf8), "null");
}

}  // namespace
}  // namespace corvina
