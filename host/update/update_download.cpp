/*
 * Fetches an installer over https from the maker's hosts and stores it only after its digest and
 * signature have been checked. download_update streams the body into a staged file while hashing
 * it, compares the digest, fetches the signature from beside the requested address and verifies
 * the staged file against it. Then it writes the signature, the installer and the marker, in that
 * order. Both fetches go through fetch_from_maker, which applies the host rule to redirects too.
 * Failures come back as text that names the step.
 */
#include "update_download.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "../base/ascii.h"
#include "../base/json.h"
#include "../config/app_config.h"
#include "../net/http_bridge.h"
#include "../net/http_client.h"
#include "../platform/staged_file.h"
#include "../url/url.h"
#include "maker_hosts.h"
#include "minisign.h"

namespace corvina::net {
namespace {

// A .minisig file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxSignatureBytes = 64 * 1024;

std::string_view host_of(std::string_view origin) { return origin.substr(origin.find("://") + 3); }

// The host must equal one of the three configured hosts exactly; a subdomain or a longer name that
// merely contains one does not pass. IP addresses are refused by their host kind.
bool is_maker_https_url(const Url& url) {
  if (url.scheme != "https" || url.host_kind != HostKind::kDomain) return false;
  for (std::string_view origin : {config::kMakerWebOrigin, config::kMakerWebAltOrigin, config::kMakerApiOrigin})
    if (url.host == host_of(origin)) return true;
  return false;
}

HttpOptions maker_only_options() {
  HttpOptions options;
  // Without this rule an approved address could redirect the download to a host outside the
  // maker's.
  options.allow_redirect = [](const Url& target) { return is_maker_https_url(target); };
  return options;
}

std::string trim_white_space(std::string_view text) { return std::string(ascii::trim(text, ascii::kCWhiteSpace)); }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A running digest, so the installer can be hashed piece by piece without being held in memory.
// hex() finishes the context: call it once, after the last update().
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void update(std::string_view piece) { EVP_DigestUpdate(ctx_.get(), piece.data(), piece.size()); }
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      // The high half of the byte comes first: 0xa5 gives digits 10 and 5, so "a5".
      out += kDigits[digest[i] >> 4];
      out += kDigits[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Keeps the HTTP status apart from the transfer's outcome, so that callers can tell a refusal by
// the server from a connection that failed or a body that broke off.
struct Download {
  Outcome outcome;
  uint16_t status = 0;  // 0 when no answer came
  bool succeeded() const { return status >= 200 && status <= 299; }
  // An answer came, and it is not a success: the body was not read.
  bool refused() const { return status != 0 && !succeeded(); }
};

// GETs `url` from the maker's hosts and hands each piece of a successful answer's body to `take`,
// which answers false to stop.
Download fetch_from_maker(const Url& url, const BodyHandler& take) {
  HttpRequest request;
  request.url = url;
  Download download;
  download.outcome = send_request(
      request, maker_only_options(),
      [&](const ResponseHead& head) {
        // The status is noted before the answer is judged, so a refused one such as 404 still
        // reaches the caller. Returning false declines the body.
        download.status = head.status;
        return download.succeeded();
      },
      take);
  return download;
}

// The signature at the installer's address followed by ".minisig" (the fragment, never sent, dropped).
Result<std::string> fetch_signature(Url installer_url) {
  // With the fragment kept, the suffix would land inside it: "/x.exe#f" would become
  // "/x.exe#f.minisig" and the request would ask for the installer again. The URL is a copy, so
  // the caller's stays whole.
  installer_url.fragment.reset();
  auto url = parse_url(installer_url.href() + ".minisig");
  if (!url || !is_maker_https_url(*url)) return fail("the signature's address is not on the maker's hosts");
  std::string body;
  bool too_large = false;
  Download download = fetch_from_maker(*url, [&](std::string_view piece) {
    body.append(piece);
    // Exactly 65536 bytes are still accepted. The piece that crosses the limit is kept, but it is
    // the last one taken.
    too_large = body.size() > kMaxSignatureBytes;
    return !too_large;
  });
  if (download.refused())
    return fail("the signature could not be downloaded: HTTP " + status_with_reason(download.status));
  // Tested before the stage, so that a transfer stopped by the handler above is reported by its
  // cause and not as a broken download.
  if (too_large) return fail("the signature file is larger than a signature can be");
  if (download.outcome.stage != Stage::kComplete)
    return fail("the signature could not be downloaded: " + download.outcome.error);
  return body;
}

}  // namespace

std::optional<std::string> installer_file_name(std::string_view version) {
  for (char c : version) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
    // letters beyond ASCII would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return std::nullopt;
  }
  // An empty version passes the loop and gives "Corvina-KVX-Update-.exe".
  return "Corvina-KVX-Update-" + std::string(version) + ".exe";
}

std::string status_with_reason(uint16_t status) {
  static constexpr std::pair<uint16_t, const char*> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // The number is part of the result in either case: 404 gives "404 Not Found", and 299, which is
  // not in the table, gives "299 <unknown status code>".
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + reason;
  return std::to_string(status) + " <unknown status code>";
}

Result<void> check_update_request(const std::string& url, const std::string& version) {
  // The version is judged first, so when both arguments are bad the message speaks of the version.
  if (!installer_file_name(version))
    return fail("Refusing update version '" + version + "': it holds a character that a file name may not hold");
  auto parsed = parse_url(url);
  if (!parsed || !is_maker_https_url(*parsed)) return fail("Refusing update download from unapproved address: " + url);
  return {};
}

Result<void> download_update(const std::string& url, const std::string& expected_sha256, const std::string& version,
                             const UpdateDownloadSetup& setup) {
  // Repeated here for callers that did not check first. The two dereferences below rely on it:
  // both values exist once it has passed.
  TRY_VOID(check_update_request(url, version));
  const std::string file_name = *installer_file_name(version);
  Url parsed = *parse_url(url);

  // The body goes to a private temporary file while it arrives; the final name comes only after the checks.
  auto staged = platform::StagedFile::create(setup.folder);
  if (!staged) return fail("write installer failed: " + staged.error().message);
  Sha256 sha256;
  std::optional<std::string> write_error;
  uint64_t received = 0;
  Download download = fetch_from_maker(parsed, [&](std::string_view piece) {
    // Counted before anything else, so a piece that crosses the limit is neither hashed nor
    // written. A total equal to the limit passes.
    received += piece.size();
    if (received > setup.size_limit) return false;
    sha256.update(piece);
    auto written = staged->write(bytes_of(piece));
    if (!written) write_error = written.error().message;
    // A failed write ends the transfer; write_error keeps the reason for the checks below.
    return written.ok();
  });
  // The order of these checks decides the message. The handler's own reasons for stopping, a write
  // error or the size limit, come before the stage, which would describe the early end only in
  // general terms.
  if (download.refused()) return fail("download failed: HTTP " + status_with_reason(download.status));
  if (write_error) return fail("write installer failed: " + *write_error);
  if (received > setup.size_limit) return fail("download read failed: " + too_large_text(received, setup.size_limit));
  if (download.outcome.stage == Stage::kNoAnswer) return fail("download failed: " + download.outcome.error);
  if (download.outcome.stage != Stage::kComplete) return fail("download read failed: " + download.outcome.error);

  const std::string got = sha256.hex();
  // Lets a digest copied with a line end or blanks around it match. The trimmed text is also what
  // the message shows.
  const std::string expected = trim_white_space(expected_sha256);
  if (!equal_ignoring_ascii_case(expected, got))
    return fail("SHA-256 mismatch — refusing update (expected " + expected + ", got " + got + ")");

  // Asked for only once the digest matches, and built from the requested address even when the
  // installer itself came through a redirect.
  auto signature = fetch_signature(parsed);
  if (!signature) return fail("update signature check failed: " + signature.error().message);
  auto verified = verify_minisign_file(staged->path(), *signature, setup.public_key_base64);
  if (!verified) return fail("update signature check failed: " + verified.error().message);

  // The signature goes beside the installer: it is checked again just before the installer starts.
  const std::filesystem::path installer = setup.folder / file_name;
  // The signature goes first and the marker last, so by the time a marker names this installer,
  // both files are in place.
  auto signature_written = platform::write_file_replacing(installer.string() + ".minisig", bytes_of(*signature), 0600);
  if (!signature_written) return fail("write installer failed: " + signature_written.error().message);
  // The mode is set while the file still has its temporary name, so the installer appears under
  // its final name already executable. If this fails, the commit is skipped.
  auto installed = staged->set_mode(0700);
  if (installed) installed = staged->commit(installer);
  if (!installed) return fail("write installer failed: " + installed.error().message);

  Json marker = Json::object();
  marker["installer"] = installer.string();
  marker["version"] = version;
  // A path that is not valid UTF-8 has each bad byte written as U+FFFD.
  const std::string text = marker.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto marked = platform::write_file_replacing(setup.folder / kPendingUpdateMarker, bytes_of(text), 0600);
  if (!marked) return fail("write marker failed: " + marked.error().message);
  return {};
}

std::string update_public_key() {
#ifdef CORVINA_TEST_SEAMS
  // A variable that is set but empty counts as unset, and the configured key is used.
  if (const char* key = std::getenv("CORVINA_TEST_UPDATE_PUBKEY"); key && *key) return key;
#endif
  return config::kUpdatePublicKey;
}

}  // namespace corvina::net
