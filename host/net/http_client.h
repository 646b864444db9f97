// One outbound HTTPS call over libcurl: redirects are followed here, not by curl, so that every hop
// is checked before anything (headers included) is sent to it, and curl is always handed the URL
// as our parser serialised it. Each hop is set up afresh on a curl handle that no other call is
// using; only open connections and TLS caches outlive a call (see HandlePool in the .cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../url/url.h"

namespace corvina::net {

struct HeaderField {
  std::string name;   // as received
  std::string value;  // surrounding spaces and tabs removed, bytes otherwise as received
};

struct ResponseHead {
  uint16_t status = 0;
  std::vector<HeaderField> headers;  // in arrival order, repeats included
  Url url;                           // the URL that gave this answer, after redirects
};

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT, DELETE or PATCH
  Url url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

// Minutes, not seconds: a slow link or a model that thinks long before its first word must still
// get through; only a server that has gone silent is given up. Test builds may shorten it
// (CORVINA_TEST_STALL_MS).
inline constexpr std::chrono::milliseconds kStallLimit = std::chrono::minutes(5);
std::chrono::milliseconds default_stall_limit();

struct HttpOptions {
  // Covers every hop: connecting, the head and the whole body. None when absent.
  std::optional<std::chrono::milliseconds> total_timeout;
  // Decides whether a redirect may be followed to `target`. When it answers false the call fails.
  // When unset, a redirect is not followed and the 3xx answer is handed to the caller.
  std::function<bool(const Url& target)> allow_redirect;
  int max_redirects = 10;
  // Every address connected to must pass is_public_address (unless a proxy from the environment
  // carries the request: then the proxy does the resolving).
  bool public_addresses_only = false;
  // Looked at whenever data arrives and about once a second in every phase (connecting, sending,
  // awaiting the head, reading the body); true ends the transfer at once (Stage::kStopped).
  std::function<bool()> should_stop;
  // A transfer that moves no byte either way for this long fails, in any phase: before the head as
  // kNoAnswer, during the body as kBody.
  std::chrono::milliseconds stall_limit = default_stall_limit();
};

enum class Stage {
  kNoAnswer,  // failed before a final answer's head arrived (error says why)
  kBody,      // the head arrived, then reading the body failed (error says why)
  kComplete,  // the whole body was read
  kStopped,   // a handler or should_stop ended the transfer
  kNoClient,  // the client could not be created (error says why)
};

struct Outcome {
  Stage stage = Stage::kNoAnswer;
  std::string error;
};

// Called once with the final answer's head; false ends the transfer before the body.
using HeadHandler = std::function<bool(const ResponseHead&)>;
// Called with each piece of the body as it arrives; false ends the transfer.
using BodyHandler = std::function<bool(std::string_view piece)>;

// Any thread. Sends `request` and streams the final answer to the handlers. The caller checks the
// first URL; redirect targets are checked through `options`.
Outcome send_request(const HttpRequest& request, const HttpOptions& options, const HeadHandler& on_head,
                     const BodyHandler& on_body);

struct WholeResponse {
  ResponseHead head;
  std::string body;
};

// Any thread. send_request with the body gathered in memory.
Outcome fetch_whole(const HttpRequest& request, const HttpOptions& options, WholeResponse& out);

// A header name is an HTTP token; a value holds no byte 0x00-0x08, 0x0A-0x1F or 0x7F.
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);

}  // namespace corvina::net
