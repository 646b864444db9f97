/*
 * Checks the two families of argument readers against JSON values built in place. The strict
 * readers run over a table of refused values and are compared by exact message, while null
 * optionals and the ends of the 32-bit range are checked for success. The lenient readers have to
 * answer nothing, or a null pointer, where type or range does not fit. Args holds a reference to
 * its JSON, so the tests keep that JSON in named constants or table rows that outlive the reader.
 */
#include "args.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvina {
namespace {

// Each reader against a value it refuses: the failure text the page sees, word for word.
TEST(Args, FailureTexts) {
  using Reader = std::function<Error(const Args&)>;
  // The lambdas read the same key `v` and keep just the error, so readers with different result
  // types fit one Reader signature.
  auto text = [](const Args& a) { return a.text("v").error(); };
  auto flag = [](const Args& a) { return a.optional_flag("v").error(); };
  auto count = [](const Args& a) { return a.optional_count("v").error(); };
  auto list = [](const Args& a) { return a.optional_text_list("v").error(); };
  auto bytes = [](const Args& a) { return a.bytes("v").error(); };
  auto number = [](const Args& a) { return a.whole_number("v").error(); };
  auto request = [](const Args& a) { return a.request("v").error(); };
  auto code = [](const Args& a) { return a.integer32("v").error(); };
  struct Case {
    const char* name;
    Json args;
    Reader read;
    std::string text;
  };
  // The key and the command name given to Args below; the rows add the reason that follows.
  const std::string prefix = "invalid args `v` for command `cmd`: ";
  // An explicit empty object for the last row, so that the headers pass and the reader gets as far
  // as `body`.
  const Json headers = Json::object();
  // The texts tell a wrong type from a wrong value: 2.5 as a count is an invalid type, while -1
  // and 4294967296 (2^32, one past the largest u32) are integers with an invalid value. For a list
  // the message describes the item that does not fit, not the list. The request without `url`
  // lacks `headers` as well, and the expected text names `url`, so the order in which missing
  // fields are reported is fixed here too.
  const Case cases[] = {
      {"missing text", Json::object(), text, prefix + "command cmd missing required key v"},
      {"arguments no object", Json::array(), text, prefix + "command cmd missing required key v"},
      {"null for text", {{"v", nullptr}}, text, prefix + "invalid type: null, expected a string"},
      {"boolean for text", {{"v", true}}, text, prefix + "invalid type: boolean `true`, expected a string"},
      {"integer for text", {{"v", -5}}, text, prefix + "invalid type: integer `-5`, expected a string"},
      {"fraction for text", {{"v", 1.5}}, text, prefix + "invalid type: floating point `1.5`, expected a string"},
      {"list for text", {{"v", Json::array()}}, text, prefix + "invalid type: sequence, expected a string"},
      {"map for text", {{"v", Json::object()}}, text, prefix + "invalid type: map, expected a string"},
      {"text for flag", {{"v", "yes"}}, flag, prefix + "invalid type: string \"yes\", expected a boolean"},
      {"negative count", {{"v", -1}}, count, prefix + "invalid value: integer `-1`, expected u32"},
      {"count too large", {{"v", 4294967296}}, count, prefix + "invalid value: integer `4294967296`, expected u32"},
      {"fraction for count", {{"v", 2.5}}, count, prefix + "invalid type: floating point `2.5`, expected u32"},
      {"text list of numbers", {{"v", {1}}}, list, prefix + "invalid type: integer `1`, expected a string"},
      {"text list no list", {{"v", "a"}}, list, prefix + "invalid type: string \"a\", expected a sequence"},
      {"missing bytes", Json::object(), bytes, prefix + "command cmd missing required key v"},
      {"byte too large", {{"v", {1, 256}}}, bytes, prefix + "invalid value: integer `256`, expected u8"},
      {"text for byte", {{"v", {"a"}}}, bytes, prefix + "invalid type: string \"a\", expected u8"},
      {"negative number", {{"v", -3}}, number, prefix + "invalid value: integer `-3`, expected u64"},
      {"missing exit code", Json::object(), code, prefix + "command cmd missing required key v"},
      {"text for exit code", {{"v", "0"}}, code, prefix + "invalid type: string \"0\", expected i32"},
      {"fraction for exit code", {{"v", 0.5}}, code, prefix + "invalid type: floating point `0.5`, expected i32"},
      {"exit code too large", {{"v", 2147483648}}, code, prefix + "invalid value: integer `2147483648`, expected i32"},
      {"exit code too small",
       {{"v", -2147483649}},
       code,
       prefix + "invalid value: integer `-2147483649`, expected i32"},
      {"request no map", {{"v", "x"}}, request, prefix + "invalid type: string \"x\", expected struct ApiRequest"},
      {"request without url", {{"v", {{"method", "GET"}}}}, request, prefix + "missing field `url`"},
      {"request without headers",
       {{"v", {{"url", "u"}, {"method", "GET"}}}},
       request,
       prefix + "missing field `headers`"},
      {"request header no text",
       {{"v", {{"url", "u"}, {"method", "GET"}, {"headers", {{"a", 1}}}}}},
       request,
       prefix + "invalid type: integer `1`, expected a string"},
      {"request body no text",
       {{"v", {{"url", "u"}, {"method", "GET"}, {"headers", headers}, {"body", 3}}}},
       request,
       prefix + "invalid type: integer `3`, expected a string"},
  };
  // The row's name goes into the failure output because many of the messages differ by a word or
  // two.
  for (const auto& c : cases) EXPECT_EQ(c.read(Args("cmd", c.args)).message, c.text) << c.name;
}

// Null is a success that holds no value: the `*` opens the Result, and the comparison is with the
// optional inside it. An absent key has to give the same answer.
TEST(Args, OptionalReadersTakeNullAsNotGiven) {
  const Json args = {{"f", nullptr}, {"c", nullptr}, {"l", nullptr}};
  Args a("cmd", args);
  EXPECT_EQ(*a.optional_flag("f"), std::nullopt);
  EXPECT_EQ(*a.optional_count("c"), std::nullopt);
  EXPECT_EQ(*a.optional_count("absent"), std::nullopt);
  EXPECT_EQ(*a.optional_text_list("l"), std::nullopt);
}

// Takes in both ends of the signed 32-bit range; the failure table above has the values one step
// beyond them, 2147483648 and -2147483649.
TEST(Args, Integer32TakesEveryExitCode) {
  for (int64_t code : {int64_t{0}, int64_t{-1}, int64_t{2147483647}, int64_t{-2147483648}}) {
    const Json args = {{"v", code}};
    EXPECT_EQ(*Args("cmd", args).integer32("v"), code);
  }
}

// The services' readers: a value of another type counts as not given, never as a failure.
TEST(Args, LenientReaders) {
  // One object with values of many kinds, so that a reader can be pointed at a key of the wrong
  // type. `textFlag` holds the text "true", which must not pass for a boolean.
  const Json args = {{"text", "t"},       {"number", 7},       {"flag", true},          {"fraction", 12.9},
                     {"negative", -2.7},  {"huge", 1e7},       {"list", {"a", 1, "b"}}, {"map", {{"k", 1}}},
                     {"big", 4294967296}, {"textFlag", "true"}};
  Args a("cmd", args);
  EXPECT_EQ(a.lenient_text("text"), "t");
  EXPECT_EQ(a.lenient_text("number"), std::nullopt);
  EXPECT_EQ(a.lenient_flag("flag"), true);
  EXPECT_EQ(a.lenient_flag("textFlag"), std::nullopt);
  EXPECT_EQ(a.lenient_flag("absent"), std::nullopt);
  EXPECT_EQ(a.lenient_integer("number"), 7);
  // 2^32 does not fit 32 bits, so this fails if the reader narrows the value on its way.
  EXPECT_EQ(a.lenient_integer("big"), 4294967296);
  // 12.9 is refused here because it is not whole, while ranged_int below accepts the same value
  // and cuts it to 12.
  EXPECT_EQ(a.lenient_integer("fraction"), std::nullopt);
  EXPECT_EQ(a.ranged_int("number", 0, 10), 7);
  EXPECT_EQ(a.ranged_int("fraction", 0, 100), 12);
  // Cutting toward zero turns -2.7 into -2; rounding down would give -3.
  EXPECT_EQ(a.ranged_int("negative", -10, 10), -2);
  // A number outside the range gives nothing rather than the nearest bound: 1e7 is above the
  // maximum here, and 7 is below the minimum of 8 in the next check.
  EXPECT_EQ(a.ranged_int("huge", -1'000'000, 1'000'000), std::nullopt);
  EXPECT_EQ(a.ranged_int("number", 8, 10), std::nullopt);
  EXPECT_EQ(a.ranged_int("text", 0, 10), std::nullopt);
  // The 1 between the two texts is dropped and their order kept. A value that is no list gives
  // nothing, which differs from an empty list.
  EXPECT_EQ(a.lenient_text_items("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.lenient_text_items("text"), std::nullopt);
  EXPECT_NE(a.lenient_object("map"), nullptr);
  EXPECT_EQ(a.lenient_object("list"), nullptr);
  EXPECT_NE(a.lenient_list("list"), nullptr);
  EXPECT_EQ(a.lenient_list("map"), nullptr);
  EXPECT_EQ(a.value("absent"), nullptr);

  // Arguments that are a bare text have no keys, so a lookup has to end as it does for an absent
  // key.
  const Json not_an_object = "x";
  Args none("cmd", not_an_object);
  EXPECT_EQ(none.lenient_text("text"), std::nullopt);
  EXPECT_EQ(none.value("text"), nullptr);
}

}  // namespace
}  // namespace corvina
