/*
 * Runs commands through a real Dispatcher with a test runtime and an event sink that drops what it
 * gets. The fixture's call() makes one call and runs the main queue until the reply is in, so
 * main-thread and task commands are read alike. The tests cover name matching, failure texts,
 * optional arguments, the threads that body and reply run on, and the built-in commands. Those
 * built-in commands change process-wide state, which outlives a fixture.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <thread>

#include "../commands.h"
#include "../testing/stdio_runtime.h"
#include "process_state.h"

namespace corvina {
namespace {

// The dispatcher's constructor needs a sink to refer to; the bodies called in these tests emit
// nothing.
class NullEvents final : public EventSink {
 public:
  void emit(std::string_view, Json) override {}
};

struct Fixture : ::testing::Test {
  StdioRuntime runtime;
  NullEvents events;
  // Declared last because it refers to the two members above, which are thus built before it and
  // destroyed after it.
  Dispatcher dispatcher{runtime, events};

  // Calls `name` and runs the main queue until the reply arrives.
  std::optional<Result<Json>> call(std::string_view name, Json args) {
    // Stays empty when the dispatcher knows no such command, so a test can tell an unknown name
    // from a command that replied with a failure.
    std::optional<Result<Json>> out;
    if (!dispatcher.invoke_handler(name, std::move(args), "main", [&](Result<Json> r) { out.emplace(std::move(r)); }))
      return std::nullopt;
    // For a main-thread command the condition already holds here. For a task the wait also keeps
    // `out`, which the reply lambda refers to, alive until the reply has been delivered.
    runtime.run_until([&] { return out.has_value(); });
    return out;
  }
};

TEST_F(Fixture, MatchesNamesExactlyAndCaseSensitively) {
  dispatcher.add("fs_move", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> { return Json(1); });
  EXPECT_TRUE(call("fs_move", Json::object()).has_value());
  // Near misses of `fs_move`: a trailing space, other case, a letter short, empty, and a trailing
  // NUL byte. The last one states its length of 8, as a plain literal would end at the NUL and
  // match.
  for (std::string name : {std::string("fs_move "), std::string("FS_MOVE"), std::string("fs_mov"), std::string(),
                           std::string("fs_move\0", 8)})
    EXPECT_FALSE(call(name, Json::object()).has_value()) << name;
  EXPECT_EQ(Dispatcher::not_found_text("FS_MOVE"), "Command FS_MOVE not found");
}

// Sends refused arguments through invoke_handler, so the command name in the expected text is the
// one the dispatcher handed to Args.
TEST_F(Fixture, ArgumentFailureTexts) {
  struct Case {
    const char* name;
    Json args;
    std::function<Result<Json>(const Args&)> read;
    std::string expected;
  };
  auto text = [](const Args& a) -> Result<Json> { return Json(TRY(a.text("path"))); };
  // The default is not reached in these rows, since TRY leaves the lambda with the reader's error
  // first.
  auto count = [](const Args& a) -> Result<Json> { return Json(TRY(a.optional_count("maxResults")).value_or(7)); };
  auto bytes = [](const Args& a) -> Result<Json> { return Json(TRY(a.bytes("contents")).size()); };
  auto flag = [](const Args& a) -> Result<Json> {
    auto f = TRY(a.optional_flag("recursive"));
    return f ? Json(*f) : Json("absent");
  };
  auto req = [](const Args& a) -> Result<Json> { return Json(TRY(a.request("req")).url); };
  const std::vector<Case> cases = {
      {"fs_read_file", Json::object(), text,
       "invalid args `path` for command `fs_read_file`: command fs_read_file missing required key path"},
      {"fs_read_file", Json{{"path", nullptr}}, text,
       "invalid args `path` for command `fs_read_file`: invalid type: null, expected a string"},
      {"fs_read_file", Json{{"path", 5}}, text,
       "invalid args `path` for command `fs_read_file`: invalid type: integer `5`, expected a string"},
      {"fs_search_files", Json{{"maxResults", -1}}, count,
       "invalid args `maxResults` for command `fs_search_files`: invalid value: integer `-1`, expected u32"},
      {"fs_search_files", Json{{"maxResults", 4294967296ull}}, count,
       "invalid args `maxResults` for command `fs_search_files`: invalid value: integer `4294967296`, expected u32"},
      {"fs_search_files", Json{{"maxResults", 1.5}}, count,
       "invalid args `maxResults` for command `fs_search_files`: invalid type: floating point `1.5`, expected u32"},
      {"write_binary_file", Json{{"contents", {1, 256}}}, bytes,
       "invalid args `contents` for command `write_binary_file`: invalid value: integer `256`, expected u8"},
      {"write_binary_file", Json::object(), bytes,
       "invalid args `contents` for command `write_binary_file`: command write_binary_file missing required key "
       "contents"},
      {"fs_list_directory", Json{{"recursive", "yes"}}, flag,
       "invalid args `recursive` for command `fs_list_directory`: invalid type: string \"yes\", expected a boolean"},
      {"http_request", Json{{"req", {{"method", "GET"}, {"headers", Json::object()}}}}, req,
       "invalid args `req` for command `http_request`: missing field `url`"},
  };
  for (const auto& c : cases) {
    // Several rows share a command name, so each row gets a dispatcher of its own that holds just
    // its reader.
    Dispatcher d(runtime, events);
    d.add(c.name, Runs::kMainThread, [read = c.read](const Args& a, const CallContext&) { return read(a); });
    std::optional<Result<Json>> out;
    // The command runs on the main thread, so `out` is filled when this returns and no queue has
    // to be run.
    ASSERT_TRUE(d.invoke_handler(c.name, c.args, "main", [&](Result<Json> r) { out.emplace(std::move(r)); }));
    // Ends the test before error() is read from a missing or successful reply.
    ASSERT_TRUE(out && !out->ok()) << c.expected;
    EXPECT_EQ(out->error().message, c.expected);
  }
}

TEST_F(Fixture, OptionalArgumentsTakeTheirDefaultWhenNullOrAbsent) {
  dispatcher.add("fs_list_directory", Runs::kMainThread, [](const Args& a, const CallContext&) -> Result<Json> {
    auto recursive = TRY(a.optional_flag("recursive"));
    auto depth = TRY(a.optional_count("maxDepth"));
    // The first item tells whether the flag was given, not what it was, so a null has to show up
    // as false.
    return Json{recursive.has_value(), depth.value_or(5)};
  });
  // Covers both ways of leaving a value out: `recursive` is null and `maxDepth` is absent, which
  // gives the default of 5.
  EXPECT_EQ(call("fs_list_directory", Json{{"recursive", nullptr}})->value(), (Json{false, 5}));
  // 4294967295 is the largest u32 and has to come back unchanged; one more is refused in the table
  // above.
  EXPECT_EQ(call("fs_list_directory", Json{{"recursive", true}, {"maxDepth", 4294967295u}})->value(),
            (Json{true, 4294967295u}));
}

TEST_F(Fixture, RuntimeTasksRunOffTheMainThreadAndReplyOnIt) {
  auto main_id = std::this_thread::get_id();
  std::thread::id body_thread;
  dispatcher.add("http_request", Runs::kRuntimeTask, [&](const Args& a, const CallContext&) -> Result<Json> {
    // Written on the worker before its reply is posted and read here after that reply has run, so
    // the two accesses cannot overlap.
    body_thread = std::this_thread::get_id();
    return Json(TRY(a.request("req")).method);
  });
  std::thread::id reply_thread;
  std::optional<Result<Json>> out;
  // A null `body` has to count as not given, and the method has to come back as sent, in lower
  // case.
  Json req = {
      {"req", {{"url", "https://api.tamrik.no/"}, {"method", "post"}, {"headers", {{"a", "b"}}}, {"body", nullptr}}}};
  ASSERT_TRUE(dispatcher.invoke_handler("http_request", req, "main", [&](Result<Json> r) {
    reply_thread = std::this_thread::get_id();
    out.emplace(std::move(r));
  }));
  EXPECT_FALSE(out.has_value());  // handed to a task, not run inside the dispatcher
  // The reply sits in the main queue and can arrive only while this thread runs that queue,
  // however early the task finishes.
  runtime.run_until([&] { return out.has_value(); });
  EXPECT_EQ(out->value(), "post");
  EXPECT_NE(body_thread, main_id);
  EXPECT_EQ(reply_thread, main_id);
}

TEST_F(Fixture, FlagCommandsAndTheDeepLinkSlot) {
  // Uses the host's own registration, so the test also shows that it includes these commands.
  register_host_commands(dispatcher);
  // The flag belongs to the whole process and may still be set from earlier; cleared, it shows
  // that the command sets it.
  process_state().chat_stream_abort = false;
  EXPECT_EQ(call("abort_chat_stream", Json::object())->value(), nullptr);
  EXPECT_TRUE(process_state().chat_stream_abort.load());
  EXPECT_EQ(call("abort_chat_stream", Json::object())->value(), nullptr);  // no stream: still null
  EXPECT_EQ(call("oidc_cancel_callback", Json::object())->value(), nullptr);
  EXPECT_TRUE(process_state().sign_in_cancel.load());

  process_state().deep_link.fill("tamrik-kvx://cb?code=1");
  // The slot is full, so this second link is dropped and the first one kept. Taking the link
  // empties the slot, and the next take answers null.
  process_state().deep_link.fill("tamrik-kvx://second");
  EXPECT_EQ(call("take_launch_deeplink", Json::object())->value(), "tamrik-kvx://cb?code=1");
  EXPECT_EQ(call("take_launch_deeplink", Json::object())->value(), nullptr);
}

}  // namespace
}  // namespace corvina
