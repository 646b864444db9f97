/*
 * Sends a chat request to an approved host and relays the answer to the page as events while it
 * arrives. A 2xx head produces a headers event, after which SseRelay cuts the body into lines and
 * emits one chunk event per data line. Any other status has its body collected and sent as one
 * error event. An answered request ends with a done event, whereas a refused URL or a missing
 * answer returns a failure instead. The process-wide chat_stream_abort flag is cleared at the
 * start of each accepted request.
 */
#include <atomic>

#include "../base/process_state.h"
#include "approved_hosts.h"
#include "http_bridge.h"
#include "text_decoding.h"

namespace corvina::net {
namespace {

// Length of the Unicode white-space character that ends (or starts) `s`, 0 if there is none.
size_t white_space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = s[0];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view kWide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto w : kWide)
    if (s.starts_with(w)) return w.size();
  return 0;
}

// Tries the last two bytes, then the last three. The length found must equal the bytes tried, or a
// space followed by two other bytes would count as a three-byte white space.
size_t white_space_at_end(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = s.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (size_t n : {2, 3})
    if (s.size() >= n && white_space_at_start(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trim_unicode(std::string_view s) {
  while (size_t n = white_space_at_start(s)) s.remove_prefix(n);
  while (size_t n = white_space_at_end(s)) s.remove_suffix(n);
  return s;
}

constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kEndMarker = "data: [DONE]";

// The relay of one 2xx answer: pieces in, one event per data line out.
class SseRelay {
 public:
  explicit SseRelay(EventSink& events) : events_(events) {}

  // Answers false once the end marker has been seen.
  bool feed(std::string_view piece) {
    // The decoder keeps a UTF-8 character that is split between pieces until its remaining bytes
    // come.
    buffer_ += decoder_.feed(piece);
    size_t start = 0;
    while (true) {
      size_t newline = buffer_.find('\n', start);
      // What follows the last line feed stays buffered for the next piece. If the stream ends
      // there, that unfinished line is never emitted.
      if (newline == std::string::npos) break;
      // Trimming also removes the CR of a CRLF ending. `line` points into buffer_, so the buffer
      // may change only after the line has been used.
      std::string_view line = trim_unicode(std::string_view(buffer_).substr(start, newline - start));
      start = newline + 1;
      if (line.empty()) continue;
      if (line == kEndMarker) {
        buffer_.clear();
        return false;
      }
      // An empty "data: " line was trimmed to "data:", which no longer has the prefix, so it gives
      // no event.
      if (line.starts_with(kDataPrefix)) events_.emit("chat-stream-chunk", Json(std::string(line.substr(kDataPrefix.size()))));
    }
    buffer_.erase(0, start);
    return true;
  }

 private:
  EventSink& events_;
  Utf8StreamDecoder decoder_;
  std::string buffer_;
};

std::string error_text(std::string_view first_key, Json first, std::string_view second_key, Json second) {
  // Compact, keys in ascending order.
  Json object = Json::object();
  object[std::string(first_key)] = std::move(first);
  object[std::string(second_key)] = std::move(second);
  // The replace handler swaps invalid UTF-8 for U+FFFD, where the default handler would throw.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<Json> stream_chat_request(const ApiRequest& request, EventSink& events) {
  auto url = parse_url(request.url);
  if (!url.ok() || !is_approved_https_url(*url))
    return fail("Refusing stream request to unapproved host: " + request.url);
  std::atomic<bool>& abort = process_state().chat_stream_abort;
  // Cleared only after the host test, so a refused request leaves an earlier abort in place.
  // Relaxed order is enough because the flag guards no other data.
  abort.store(false, std::memory_order_relaxed);

  HttpRequest outbound;
  outbound.method = "POST";
  outbound.url = std::move(url.value());
  outbound.headers = request.headers;
  outbound.body = request.body;

  bool streaming = false;  // a 2xx head has arrived
  bool aborted = false;
  ResponseHead head;
  std::string error_body;
  SseRelay relay(events);

  HttpOptions options;
  options.allow_redirect = [](const Url& target) { return is_approved_https_url(target); };
  // Also ends a stream whose server has gone silent, without waiting for its next piece.
  options.should_stop = [&] {
    if (streaming && abort.load(std::memory_order_relaxed)) aborted = true;
    return aborted;
  };

  Outcome outcome = send_request(
      outbound, options,
      [&](const ResponseHead& h) {
        head = h;
        // Unsigned wrap-around makes this one test for 200 to 299: 204 gives 4, 401 gives 201, and
        // 199 wraps to a huge number.
        if (h.status - 200u <= 99u) {
          events.emit("chat-stream-headers", response_header_map(h.headers));
          streaming = true;
        }
        return true;
      },
      [&](std::string_view piece) {
        if (!streaming) {
          error_body.append(piece);
          return true;
        }
        return relay.feed(piece);
      });

  if (outcome.stage == Stage::kNoAnswer || outcome.stage == Stage::kNoClient)
    return fail("Request failed: " + outcome.error + " (url: " + request.url + ")");

  if (!streaming) {
    std::string body;
    // When reading the error body failed midway, the event carries an empty body rather than a
    // part of it.
    if (outcome.stage != Stage::kBody) {
      std::optional<std::string_view> content_type;
      for (const auto& field : head.headers)
        if (content_type == std::nullopt && field.name.size() == 12 &&
            std::equal(field.name.begin(), field.name.end(), "content-type",
                       [](char a, char b) { return std::tolower((unsigned char)a) == b; }))
          content_type = field.value;
      body = decode_body_text(error_body, content_type);
    }
    // The payload is a JSON string that itself holds JSON text, so the receiver has to parse it
    // once more.
    events.emit("chat-stream-error", Json(error_text("body", body, "status", head.status)));
  } else if (outcome.stage == Stage::kBody && !abort.load(std::memory_order_relaxed)) {
    // A read failure that coincides with an abort is not reported; the page then gets just the
    // done event.
    events.emit("chat-stream-error", Json(error_text("detail", outcome.error, "kind", "stream_io")));
  }
  events.emit("chat-stream-done", Json(""));
  return Json(nullptr);
}

}  // namespace corvina::net
