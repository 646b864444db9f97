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
