/*
 * Drives the four networking commands through a real dispatcher with input that must fail, and
 * compares the exact error text. Each case is invoked, found still unanswered, and then the
 * runtime is run until the reply arrives. The expected failures are argument errors or refused
 * addresses, so no case needs a network.
 */
#include "net_commands.h"

#include <gtest/gtest.h>

#include "../base/dispatcher.h"
#include "../testing/stdio_runtime.h"

namespace corvina::net {
namespace {

// Drops what it is given and only counts, which is enough to show that a refused stream request
// emitted nothing.
class NoEvents final : public EventSink {
 public:
  void emit(std::string_view, Json) override { ++count; }
  int count = 0;
};

// The four commands run as runtime tasks and read their arguments in the order of the command table,
// so that a bad argument is reported before anything is sent.
TEST(NetCommands, ReadArgumentsInTableOrderBeforeSending) {
  StdioRuntime runtime;
  NoEvents events;
  Dispatcher dispatcher(runtime, events);
  register_commands(dispatcher);
  struct Case {
    const char* command;
    Json args;
    std::string failure;
  };
  // The first case has a wrong `token` and also lacks `filename`, yet the `token` error is
  // expected: that pins the reading order. In the second, 256 is one past the largest u8.
  const Case cases[] = {
      {"upload_attachment", Json{{"url", "http://evil.example/"}, {"token", 5}},
       "invalid args `token` for command `upload_attachment`: invalid type: integer `5`, expected a string"},
      {"upload_attachment", Json{{"url", "http://evil.example/"}, {"token", ""}, {"filename", "f"}, {"data", {1, 256}}},
       "invalid args `data` for command `upload_attachment`: invalid value: integer `256`, expected u8"},
      {"upload_attachment", Json{{"url", "http://evil.example/"}, {"token", ""}, {"filename", "f"}, {"data", {1}}},
       "Refusing request to unapproved host: http://evil.example/"},
      {"upload_attachment",
       Json{{"url", "http://evil.example/"}, {"token", ""}, {"filename", "f"}, {"dataBase64", "not base64"}},
       "invalid args `dataBase64` for command `upload_attachment`: not padded Base64 of the standard alphabet"},
      {"upload_attachment",
       Json{{"url", "http://evil.example/"}, {"token", ""}, {"filename", "f"}, {"dataBase64", "AQ=="}},
       "Refusing request to unapproved host: http://evil.example/"},
      {"stream_chat_request", Json::object(),
       "invalid args `req` for command `stream_chat_request`: command stream_chat_request missing required key req"},
      {"http_request", Json{{"req", {{"url", "https://api.tamrik.no/"}, {"method", "GET"}, {"headers", {{"a", 1}}}}}},
       "invalid args `req` for command `http_request`: invalid type: integer `1`, expected a string"},
      {"fetch_public_url", Json{{"url", "https://10.0.0.1/"}},
       "URL must be a public https address (no localhost, no private IPs)"},
      {"stream_chat_request",
       Json{{"req", {{"url", "https://evil.example/"}, {"method", "POST"}, {"headers", Json::object()}}}},
       "Refusing stream request to unapproved host: https://evil.example/"},
  };
  for (const auto& c : cases) {
    std::optional<Result<Json>> out;
    ASSERT_TRUE(
        dispatcher.invoke_handler(c.command, c.args, "main", [&](Result<Json> r) { out.emplace(std::move(r)); }));
    // A handler run inside invoke_handler would have filled `out` by now.
    EXPECT_FALSE(out.has_value()) << c.command << " runs as a task";
    // The callback holds a reference to this pass's `out`, so the loop must not move on before the
    // reply has come.
    runtime.run_until([&] { return out.has_value(); });
    ASSERT_FALSE(out->ok()) << c.command;
    EXPECT_EQ(out->error().message, c.failure);
  }
  EXPECT_EQ(events.count, 0);
}

}  // namespace
}  // namespace corvina::net
