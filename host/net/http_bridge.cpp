/*
 * Carries the page's HTTP calls: general API requests and attachment uploads to approved hosts,
 * and fetches of public pages. Each call tests its URL first, builds an HttpRequest and collects
 * the answer through send_request's callbacks up to a byte limit. Redirect targets must pass the
 * same test as the first URL. An answer of any status becomes an object with status, body and
 * headers, while refusals, transport errors and oversized bodies become failures. API requests and
 * uploads share fetch_from_approved.
 */
#include "http_bridge.h"

#include <openssl/rand.h>

#include <algorithm>
#include <random>

#include "../base/ascii.h"
#include "approved_hosts.h"
#include "test_seams.h"
#include "text_decoding.h"

namespace corvina::net {
namespace {

bool ieq(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }

std::optional<std::string_view> first_content_type(const ResponseHead& head) {
  for (const auto& field : head.headers)
    if (ieq(field.name, "content-type")) return field.value;
  return std::nullopt;
}

Json api_response(const ResponseHead& head, std::string body) {
  Json out = Json::object();
  out["status"] = head.status;
  out["body"] = std::move(body);
  out["headers"] = response_header_map(head.headers);
  return out;
}

// Upper-cases the method and lets four of them through; anything else becomes GET, so "patch"
// gives PATCH, while "HEAD" and an empty text give GET.
std::string sending_method(const std::string& method) {
  std::string upper = method;
  for (char& c : upper) c = char(std::toupper((unsigned char)c));
  if (upper == "PUT" || upper == "POST" || upper == "DELETE" || upper == "PATCH") return upper;
  return "GET";
}

// Makes "corvina-" and 32 hex digits from 16 random bytes, 40 characters in all. If OpenSSL cannot
// supply the bytes, the standard random device does.
std::string random_boundary() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char* kHex = "0123456789abcdef";
  std::string out = "corvina-";
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Result<Url> approved_url(const std::string& text) {
  auto url = parse_url(text);
  if (!url.ok() || !is_approved_https_url(*url)) return fail("Refusing request to unapproved host: " + text);
  return std::move(url.value());
}

// Sends `outbound`, following redirects to approved hosts only, and answers the page's response object
// with the body decoded by its charset. When no answer came, the failure is `failed`, the client's
// error and `context`.
Result<Json> fetch_from_approved(const HttpRequest& outbound, std::string_view failed, std::string_view context) {
  HttpOptions options;
  options.allow_redirect = [](const Url& target) { return is_approved_https_url(target); };

  WholeResponse response;
  uint64_t received = 0;
  Outcome outcome = send_request(
      outbound, options,
      [&](const ResponseHead& head) {
        response.head = head;
        return true;
      },
      [&](std::string_view piece) {
        received += piece.size();
        // A body of exactly the limit is accepted. The piece that goes over it is counted but not
        // stored, and answering false stops the transfer.
        if (received > kResponseLimitBytes) return false;
        response.body.append(piece);
        return true;
      });
  // Tested before the stage, because a transfer stopped by the callback would otherwise be
  // returned as a good answer with a cut-off body.
  if (received > kResponseLimitBytes) return fail(too_large_text(received, kResponseLimitBytes));
  switch (outcome.stage) {
    case Stage::kComplete:
    case Stage::kStopped: break;
    case Stage::kBody: return fail("Read body failed: " + outcome.error);
    case Stage::kNoAnswer:
    case Stage::kNoClient: return fail(std::string(failed) + outcome.error + std::string(context));
  }
  return api_response(response.head, decode_body_text(response.body, first_content_type(response.head)));
}

}  // namespace

// `received` is the count when reading stopped, so the full body may have been larger.
std::string too_large_text(uint64_t received, uint64_t limit) {
  return "Response too large (" + std::to_string(received) + " bytes, limit " + std::to_string(limit) + ")";
}

// Names are lower-cased so the page can look them up in one form. A value with a character other
// than a tab or printable ASCII is dropped together with its header.
Json response_header_map(const std::vector<HeaderField>& headers) {
  Json map = Json::object();
  for (const auto& field : headers) {
    bool printable = std::all_of(field.value.begin(), field.value.end(), [](char ch) {
      unsigned char c = ch;
      return c == '\t' || (c >= 0x20 && c <= 0x7E);
    });
    if (!printable) continue;
    // When a header repeats, its last printable value replaces the earlier ones.
    map[ascii::lower(field.name)] = field.value;
  }
  return map;
}

Result<Json> http_request(const ApiRequest& request) {
  HttpRequest outbound;
  outbound.url = TRY(approved_url(request.url));
  outbound.method = sending_method(request.method);
  outbound.headers = request.headers;
  outbound.body = request.body;
  // The failure text names the method as the page gave it, which can differ from the one sent.
  return fetch_from_approved(outbound,
                             "Request failed: ", " (url: " + request.url + ", method: " + request.method + ")");
}

Result<Json> fetch_public_url(const std::string& url_text) {
  auto url = parse_url(url_text);
  if (!url.ok() || !is_public_https_url(*url))
    return fail("URL must be a public https address (no localhost, no private IPs)");

  HttpRequest outbound;
  outbound.url = std::move(url.value());
  HttpOptions options;
  options.total_timeout = kPublicFetchTimeout;
#ifdef CORVINA_TEST_SEAMS
  if (auto timeout = test_seams_fetch_timeout()) options.total_timeout = *timeout;
#endif
  // The text test cannot tell which address a name leads to, so this restriction is set as well.
  options.public_addresses_only = true;
  options.allow_redirect = [](const Url& target) { return is_public_https_url(target); };

  ResponseHead head;
  std::string body;
  uint64_t received = 0;
  bool too_large = false;
  Outcome outcome = send_request(
      outbound, options,
      [&](const ResponseHead& h) {
        head = h;
        return true;
      },
      [&](std::string_view piece) {
        received += piece.size();
        if (received > kPublicFetchLimitBytes) {
          too_large = true;
          return false;
        }
        body.append(piece);
        return true;
      });
  if (too_large) return fail(too_large_text(received, kPublicFetchLimitBytes));
  switch (outcome.stage) {
    case Stage::kComplete:
    case Stage::kStopped: break;
    case Stage::kNoClient: return fail("Client build failed: " + outcome.error);
    case Stage::kNoAnswer: return fail("Request failed: " + outcome.error);
    case Stage::kBody: return fail("Read body failed: " + outcome.error);
  }
  // Decoded as UTF-8 whatever charset the answer declares, unlike the answers from approved hosts.
  return api_response(head, decode_utf8_lossy(body));
}

// Builds a form with a single part named "file". Quotes and line breaks in the name are
// percent-encoded, since they would end the quoted value or the header line: a"b.txt becomes
// a%22b.txt.
std::string multipart_body(const std::string& boundary, const std::string& filename, const std::vector<uint8_t>& data) {
  std::string escaped;
  for (char c : filename) {
    if (c == '"') escaped += "%22";
    else if (c == '\r') escaped += "%0D";
    else if (c == '\n') escaped += "%0A";
    else escaped += c;
  }
  std::string body = "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escaped + "\"\r\n\r\n";
  body.append(data.begin(), data.end());
  // This leading line break belongs to the delimiter, so the file's bytes reach the receiver
  // unchanged.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

Result<Json> upload_attachment(const std::string& url_text, const std::string& token, const std::string& filename,
                               const std::vector<uint8_t>& data) {
  Url url = TRY(approved_url(url_text));
  // Drawn again for as long as the file contains it, because a boundary inside the data would end
  // the part early.
  std::string boundary = random_boundary();
  const std::string_view content(reinterpret_cast<const char*>(data.data()), data.size());
  while (content.find(boundary) != std::string_view::npos) boundary = random_boundary();

  HttpRequest outbound;
  outbound.method = "POST";
  outbound.url = std::move(url);
  outbound.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  // An empty token sends no Authorization header at all.
  if (!token.empty()) outbound.headers.emplace_back("Authorization", "Bearer " + token);
  outbound.body = multipart_body(boundary, filename, data);
  return fetch_from_approved(outbound, "Upload failed: ", " (url: " + url_text + ")");
}

}  // namespace corvina::net
