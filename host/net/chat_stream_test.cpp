/*
 * Runs stream_chat_request against local TLS servers and checks the exact events it emits.
 * SeamEnvironment routes the real host names to a server's port, and each server handler scripts
 * the answer piece by piece. RecordingEvents collects the events, under a lock because some tests
 * run the request on another thread. Those tests follow a fixed order: wait until the request has
 * reached a known point, set the abort flag or let time pass, release the server, then check.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "../base/process_state.h"
#include "../testing/local_tls_server.h"
#include "http_bridge.h"

namespace corvina::net {
namespace {

using namespace testing;  // the local TLS servers and the seams that route to them
using namespace std::chrono_literals;

class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view event, Json payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload));
    changed_.notify_all();
  }
  // Returns a copy, so a test can go through the events while the request thread adds more.
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Takes no lock itself: events() does, and locking the same std::mutex twice on one thread is
  // undefined behaviour.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& [name, payload] : events()) out.push_back(name);
    return out;
  }
  std::vector<std::string> chunks() {
    std::vector<std::string> out;
    for (auto& [name, payload] : events())
      if (name == "chat-stream-chunk") out.push_back(payload.get<std::string>());
    return out;
  }
  // Waits for at least `count` events and answers false on time-out. The predicate is also tested
  // before waiting, so events that came earlier are counted.
  bool wait_for(size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

ApiRequest chat(std::string url = "https://api.tamrik.no/v1/chat/completions", std::string method = "POST") {
  return ApiRequest{std::move(url), std::move(method), {{"Content-Type", "application/json"}}, "{\"stream\":true}"};
}

struct ChatStream : ::testing::Test {
  SeamEnvironment env;
  RecordingEvents events;
};

TEST_F(ChatStream, RelaysDataLinesPieceByPiece) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> chunks;
  };
  // Each entry lists the pieces as the server sends them and the chunk payloads expected. In
  // "split utf-8" the two bytes of a letter arrive in different pieces and must come out as one
  // character. In "spaces" only the padded line has data left after trimming, so the two empty
  // ones give nothing.
  const std::vector<Case> cases = {
      {"lf", {"data: a\n\ndata: b\n\n"}, {"a", "b"}},
      {"crlf", {"data: a\r\n\r\ndata: b\r\n"}, {"a", "b"}},
      {"split line", {"data: hel", "lo wor", "ld\n"}, {"hello world"}},
      {"final line without lf", {"data: a\ndata: never"}, {"a"}},
      {"other lines", {"event: x\nid: 1\nretry: 5\n: comment\ndata:nospace\nstray\ndata: kept\n"}, {"kept"}},
      {"spaces", {"   data: padded  \t\n", "data: \n", "data:\n"}, {"padded"}},
      {"end marker", {"data: a\n  data: [DONE]  \ndata: after\n", "data: later\n"}, {"a"}},
      {"end marker later", {"data: a\n", "data: [DONE]\n", "data: later\n"}, {"a"}},
      {"json",
       {"data: {\"choices\":[{\"delta\":{\"content\":\"Hei\"}}]}\n"},
       {"{\"choices\":[{\"delta\":{\"content\":\"Hei\"}}]}"}},
      {"split utf-8", {"data: bl\xC3", "\xA5 \xC3\xA6", "\xC3", "\xB8\n"}, {"bl\u00E5 \u00E6\u00F8"}},
      {"unicode space trimmed", {"data: x\u00A0\u3000\n"}, {"x"}},
  };
  for (const auto& c : cases) {
    LocalTlsServer server([&](const RawRequest&, Connection& conn) {
      conn.send(stream_head(200, "Content-Type: text/event-stream\r\nX-Corvina-Balance: 12\r\nX-Bad: \xC3\xA5\r\n"));
      for (const auto& piece : c.pieces) {
        conn.chunk(piece);
        // Gives the client time to read each piece separately; sent back to back, they could
        // arrive joined and the splits would go untested.
        conn.pause(30ms);
      }
      conn.last_chunk();
    });
    env.route("api.tamrik.no", "127.0.0.1", server.port());
    RecordingEvents sink;
    auto result = stream_chat_request(chat(), sink);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), nullptr);
    EXPECT_EQ(sink.chunks(), c.chunks) << c.name;
    auto all = sink.events();
    // Stops here when events are missing, since front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front().first, "chat-stream-headers");
    EXPECT_EQ(all.front().second["x-corvina-balance"], "12");
    // The X-Bad value has bytes outside printable ASCII, so response_header_map leaves the header
    // out.
    EXPECT_FALSE(all.front().second.contains("x-bad"));
    EXPECT_EQ(all.back(), (std::pair<std::string, Json>{"chat-stream-done", ""})) << c.name;
    // The headers event and the done event make up the two extra, which also proves that no error
    // event was sent.
    EXPECT_EQ(all.size(), c.chunks.size() + 2) << c.name;
  }
}

TEST_F(ChatStream, NonSuccessStatusGivesTheStatusFormOfTheError) {
  LocalTlsServer server([](const RawRequest& r, Connection& c) {
    c.send(http_response(401, "Content-Type: application/json\r\n", "{\"error\":\"expired \xC3\xB8\"}"));
  });
  env.route("api.anthropic.com", "127.0.0.1", server.port());
  // Asks for GET on purpose: the next check shows that the stream is sent as POST whatever method
  // the request names.
  auto result = stream_chat_request(chat("https://api.anthropic.com/v1/messages", "GET"), events);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(server.requests().back().method, "POST");
  EXPECT_EQ(server.requests().back().body, "{\"stream\":true}");
  EXPECT_EQ(events.names(), (std::vector<std::string>{"chat-stream-error", "chat-stream-done"}));
  // The payload is compared as text, which fixes the key order, the compact form and that the
  // non-ASCII letter is not turned into an escape.
  EXPECT_EQ(events.events()[0].second, "{\"body\":\"{\\\"error\\\":\\\"expired \u00F8\\\"}\",\"status\":401}");
}

TEST_F(ChatStream, ConnectionCutWhileStreamingGivesTheTransportForm) {
  LocalTlsServer server([](const RawRequest&, Connection& c) {
    c.send(stream_head());
    c.chunk("data: first\n");
    c.pause(30ms);
    // Closes the connection without the last chunk, so the body counts as broken off rather than
    // complete.
    c.cut();
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  ASSERT_TRUE(stream_chat_request(chat(), events).ok());
  EXPECT_EQ(events.names(), (std::vector<std::string>{"chat-stream-headers", "chat-stream-chunk", "chat-stream-error",
                                                      "chat-stream-done"}));
  Json error = Json::parse(events.events()[2].second.get<std::string>());
  // Keys are sorted, so "detail" precedes "kind". Its text comes from the transport and is only
  // required not to be empty.
  EXPECT_EQ(error.begin().key(), "detail");
  EXPECT_EQ(error["kind"], "stream_io");
  EXPECT_FALSE(error["detail"].get<std::string>().empty());
}

TEST_F(ChatStream, AbortEndsTheStreamAtTheNextPieceOrWhileSilent) {
  for (bool silent : {false, true}) {
    std::promise<void> aborted;
    auto aborted_future = aborted.get_future().share();
    LocalTlsServer server([&](const RawRequest&, Connection& c) {
      c.send(stream_head());
      c.chunk("data: one\n");
      // The server holds its next step until the flag is set, so nothing after the first line can
      // be relayed before the abort. The time limit lets the handler end even if the test returns
      // early.
      aborted_future.wait_for(5s);
      if (silent) {
        c.pause(3s);
      } else {
        c.chunk("data: two\n");
        c.pause(200ms);
        c.chunk("data: three\n");
      }
      c.last_chunk();
    });
    env.route("api.tamrik.no", "127.0.0.1", server.port());
    RecordingEvents sink;
    auto call = std::async(std::launch::async, [&] { return stream_chat_request(chat(), sink); });
    // Two events are the headers and the first chunk. By then the request has done its own
    // clearing of the flag, which would otherwise wipe out the abort set next.
    ASSERT_TRUE(sink.wait_for(2));
    process_state().chat_stream_abort = true;
    const auto asked = std::chrono::steady_clock::now();
    aborted.set_value();
    ASSERT_TRUE(call.get().ok());
    // Shorter than the 3 s silence, so the silent case passes only if the request ends without
    // waiting for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms) << "silent: " << silent;
    EXPECT_EQ(sink.names(), (std::vector<std::string>{"chat-stream-headers", "chat-stream-chunk", "chat-stream-done"}))
        << "silent: " << silent;
    // Ending a stream does not reset the flag; the next accepted request does.
    EXPECT_TRUE(process_state().chat_stream_abort.load()) << "the flag stays set";
  }
}

// A server answer held back until the test lets it go (or a time-out). The test releases it before
// the server, which waits for its handlers, goes out of scope.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  bool released = false;
  void wait(std::chrono::milliseconds limit = 10s) const { opened.wait_for(limit); }
  void release() {
    // Setting a promise twice throws, so a second release must do nothing.
    if (!released) open.set_value();
    released = true;
  }
};

TEST_F(ChatStream, ALineLongerThanTheLimitEndsTheStreamAsATransportFailure) {
  // One mebibyte, so the 4194304 bytes named in the expected text equal four of these pieces.
  const std::string piece(1 << 20, 'x');
  LocalTlsServer server([&](const RawRequest&, Connection& c) {
    c.send(stream_head());
    c.chunk("data: short\n");
    c.chunk("data: ");
    for (int i = 0; i < 64; ++i) c.chunk(piece);  // 64 MiB without a line end
    c.chunk("\n");
    c.last_chunk();
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(stream_chat_request(chat(), events).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"chat-stream-headers", "chat-stream-chunk", "chat-stream-error",
                                                      "chat-stream-done"}));
  EXPECT_EQ(events.events()[2].second, "{\"detail\":\"stream line longer than 4194304 bytes\",\"kind\":\"stream_io\"}");
}

TEST_F(ChatStream, ALineJustBelowTheLimitIsRelayed) {
  // With the six bytes of "data: " in front, the line is 10 bytes shorter than the limit.
  const std::string data(kStreamLineLimitBytes - 16, 'y');
  LocalTlsServer server([&](const RawRequest&, Connection& c) {
    c.send(stream_head());
    // Sent in parts of 100,000 bytes; only the first part, at offset 0, carries the prefix.
    for (size_t at = 0; at < data.size(); at += 100'000) c.chunk((at ? "" : "data: ") + data.substr(at, 100'000));
    c.chunk("\n");
    c.last_chunk();
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  ASSERT_TRUE(stream_chat_request(chat(), events).ok());
  EXPECT_EQ(events.chunks(), std::vector<std::string>{data});
}

TEST_F(ChatStream, AnAbortBeforeTheHeadEndsTheStreamAtOnce) {
  Gate gate;
  LocalTlsServer server([&](const RawRequest&, Connection& c) {
    gate.wait();
    c.send(stream_head());
    c.last_chunk();
  });
  env.route("api.tamrik.no", "127.0.0.1", server.port());
  auto call = std::async(std::launch::async, [&] { return stream_chat_request(chat(), events); });
  // Polls for up to 5 s until the server has the request. The request clears the flag before it
  // sends, so an abort set after this point is not lost.
  for (int i = 0; i < 500 && server.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.requests().size(), 1u);
  process_state().chat_stream_abort = true;
  const auto asked = std::chrono::steady_clock::now();
  const bool ended = call.wait_for(3s) == std::future_status::ready;
  // Released before the assertion, because a failed ASSERT leaves the test at once and the server
  // would then wait for a handler still held at the gate.
  gate.release();
  ASSERT_TRUE(ended) << "the abort was ignored before the head";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
  ASSERT_TRUE(call.get().ok());
  EXPECT_EQ(events.names(), std::vector<std::string>{"chat-stream-done"});
}

TEST_F(ChatStream, AServerThatGoesSilentFailsAfterTheStallLimit) {
  setenv("CORVINA_TEST_STALL_MS", "300", 1);
  // Removes the variable on every way out of the test, including a failed ASSERT, so later tests
  // keep the normal limit.
  struct Unset {
    ~Unset() { unsetenv("CORVINA_TEST_STALL_MS"); }
  } unset;
  // The same silence has two outcomes: before the head the call itself fails and no event is sent,
  // after it the call succeeds and the failure travels as an event.
  for (bool after_head : {false, true}) {
    Gate gate;
    LocalTlsServer server([&](const RawRequest&, Connection& c) {
      if (after_head) {
        c.send(stream_head());
        c.chunk("data: one\n");
      }
      gate.wait();
    });
    env.route("api.tamrik.no", "127.0.0.1", server.port());
    RecordingEvents sink;
    const auto started = std::chrono::steady_clock::now();
    auto call = std::async(std::launch::async, [&] { return stream_chat_request(chat(), sink); });
    const bool ended = call.wait_for(5s) == std::future_status::ready;
    gate.release();
    ASSERT_TRUE(ended) << "the worker still waits; after head: " << after_head;
    // Guards against a failure that comes sooner than the configured limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    auto result = call.get();
    if (!after_head) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message,
                "Request failed: no data moved for 300 ms (url: https://api.tamrik.no/v1/chat/completions)");
      EXPECT_TRUE(sink.events().empty());
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(sink.names(), (std::vector<std::string>{"chat-stream-headers", "chat-stream-chunk", "chat-stream-error",
                                                        "chat-stream-done"}));
      EXPECT_EQ(sink.events()[2].second, "{\"detail\":\"no data moved for 300 ms\",\"kind\":\"stream_io\"}");
    }
  }
}

TEST_F(ChatStream, RefusalsAndMissingAnswersSendNoEvent) {
  // Set beforehand to show when it is cleared: it survives the three refusals and is gone after
  // the request that passes the host test.
  process_state().chat_stream_abort = true;
  // One URL for each reason to refuse: not https, a host that is not on the list, and text that
  // does not parse.
  for (const char* url : {"http://api.tamrik.no/v1/chat/completions", "https://evil.example/", "nonsense"}) {
    auto result = stream_chat_request(chat(url), events);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, std::string("Refusing stream request to unapproved host: ") + url);
  }
  EXPECT_TRUE(process_state().chat_stream_abort.load()) << "a refused URL leaves the flag as it was";

  uint16_t closed_port;
  {
    // Exists only to obtain a port number; once the server is gone, nothing should be listening
    // there and the request gets no answer.
    LocalTlsServer gone([](const RawRequest&, Connection&) {});
    closed_port = gone.port();
  }
  env.route("api.tamrik.no", "127.0.0.1", closed_port);
  auto result = stream_chat_request(chat(), events);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.starts_with("Request failed: "));
  EXPECT_TRUE(result.error().message.ends_with(" (url: https://api.tamrik.no/v1/chat/completions)"));
  EXPECT_FALSE(process_state().chat_stream_abort.load()) << "cleared once the URL passed the host test";
  EXPECT_TRUE(events.events().empty());
}

}  // namespace
}  // namespace corvina::net
