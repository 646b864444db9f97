// The outbound commands the page calls: the HTTP bridge, the public page fetch, the attachment
// upload and the chat-stream relay. Each runs on a runtime worker and shares nothing with others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../base/api_request.h"
#include "../base/json.h"
#include "../base/result.h"
#include "../base/runtime.h"
#include "http_client.h"

namespace corvina::net {

inline constexpr uint64_t kPublicFetchLimitBytes = 10'485'760;
// The answers of http_request and upload_attachment, and the body of a refused stream. The largest
// real answers (the model catalogue, a usage history, a conversation list) are a few MiB at most;
// 64 MiB leaves them ample room and still keeps a runaway server from filling memory (the page would
// otherwise receive the whole text, and twice that as UTF-16).
inline constexpr uint64_t kResponseLimitBytes = 64ull << 20;
// One line of a chat stream. A real event is a few KiB; a line far past this is no stream of ours.
inline constexpr uint64_t kStreamLineLimitBytes = 4ull << 20;

// "Response too large (N bytes, limit L)".
std::string too_large_text(uint64_t received, uint64_t limit);
inline constexpr std::chrono::seconds kPublicFetchTimeout{20};

// The response header map: lower-case names, a value kept only when every byte is TAB or
// 0x20-0x7E, of a repeated name the last kept value.
Json response_header_map(const std::vector<HeaderField>& headers);

// Any thread. The commands' bodies, their arguments already read.
Result<Json> http_request(const ApiRequest& request);
Result<Json> fetch_public_url(const std::string& url);
Result<Json> upload_attachment(const std::string& url, const std::string& token, const std::string& filename,
                               const std::vector<uint8_t>& data);
Result<Json> stream_chat_request(const ApiRequest& request, EventSink& events);

// The multipart/form-data body of one part named "file". The file name's CR, LF and quotation
// mark are written as %0D, %0A and %22, so that a name cannot add part headers.
std::string multipart_body(const std::string& boundary, const std::string& filename, const std::vector<uint8_t>& data);

}  // namespace corvina::net
