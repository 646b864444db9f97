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

TEST(JsonWriter, FindsWhatNeedsEscapingAnywhereInALongText) {
  // Each character that needs care, and a few that do not, at every place of a text long enough to be
  // scanned several bytes at a time; nlohmann's writer agrees on valid UTF-8.
  const std::string specials[] = {"\"", "\\", "\n", "\x01", "\x1f", "\xC3\xA6", "\xF0\x9F\x98\x80", " ", "\x7f", "~"};
  for (const auto& special : specials) {
    for (size_t at = 0; at <= 20; ++at) {
      std::string text = std::string(at, 'a') + special + std::string(20 - at, 'b');
      EXPECT_EQ(to_json_text(Json(text), JsonText::kUtf8), Json(text).dump()) << at;
      EXPECT_EQ(Json::parse(to_json_text(Json(text), JsonText::kAsciiOnly)), Json(text)) << at;
    }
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

TEST(JsonWriter, TextWrittenBeforehandIsCopiedInAsItIs) {
  Json reply = {{"id", 7}, {"ok", written_json(R"([{"a":"\u00e6"}])")}};
  for (auto form : {JsonText::kUtf8, JsonText::kAsciiOnly})
    EXPECT_EQ(to_json_text(reply, form), R"({"id":7,"ok":[{"a":"\u00e6"}]})");
  // Other bytes stay bytes.
  Json bytes = Json::binary({1, 2}, 9);
  EXPECT_EQ(written_json_text(bytes), nullptr);
  EXPECT_EQ(to_json_text(bytes, JsonText::kUtf8), bytes.dump());
}

}  // namespace
}  // namespace corvina
