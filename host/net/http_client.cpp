#include "http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "../base/ascii.h"
#include "../base/process_state.h"
#include "approved_hosts.h"
#include "test_seams.h"

namespace corvina::net {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

void append(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown) {
    list.release();
    list.reset(grown);
  }
}

bool ieq(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }

// A header value: tabs and spaces before it, and the line end after it, are not part of it.
std::string trim(std::string_view s) {
  return std::string(ascii::trim_end(ascii::trim_start(s, ascii::kTabOrSpace), ascii::kLineWhiteSpace));
}

const char* env(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  if (!v || !*v) v = std::getenv(upper);
  return v && *v ? v : nullptr;
}

// The proxy that carries an https request to `url` under curl's environment rules, if any.
std::optional<std::string> env_proxy_for(const Url& url) {
  const char* proxy = env("https_proxy", "HTTPS_PROXY");
  if (!proxy) proxy = env("all_proxy", "ALL_PROXY");
  if (!proxy) return std::nullopt;
  if (const char* no_proxy = env("no_proxy", "NO_PROXY")) {
    std::string_view rest = no_proxy;
    const std::string host = url.bare_host();
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string entry = trim(rest.substr(0, comma));
      if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
      if (entry == "*") return std::nullopt;
      if (!entry.empty() &&
          (ieq(host, entry) || (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
                                ieq(std::string_view(host).substr(host.size() - entry.size()), entry))))
        return std::nullopt;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::string(proxy);
}

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The only page headers that follow a redirect to another origin: they describe the request and
// cannot carry a secret. Any other header (Authorization, x-api-key, x-goog-api-key, a cookie, a
// header of a provider's own) may, and stays with the origin it was meant for.
bool follows_to_another_origin(std::string_view name) {
  return ieq(name, "accept") || ieq(name, "accept-language") || ieq(name, "content-language") ||
         ieq(name, "content-type") || ieq(name, "content-length") || ieq(name, "user-agent");
}

bool is_content_header(std::string_view name) {
  return ieq(name, "content-type") || ieq(name, "content-length") || ieq(name, "content-encoding") ||
         ieq(name, "transfer-encoding");
}

// State of one hop, shared with curl's callbacks.
struct Hop {
  const HttpOptions* options = nullptr;
  const HeadHandler* on_head = nullptr;
  const BodyHandler* on_body = nullptr;
  bool follow_redirects = false;

  ResponseHead head;
  bool head_done = false;
  bool redirecting = false;
  std::optional<std::string> location;
  bool stopped = false;
  bool refused_address = false;
  std::string refused_text;

  // Stall detection: the time anything last moved, and the counts seen then.
  Clock::time_point last_activity = Clock::now();
  curl_off_t seen_down = 0, seen_up = 0;
  bool stalled = false;
};

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t length = size * count;
  hop->last_activity = Clock::now();
  std::string_view line(data, length);
  if (hop->head_done) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim 1xx head, if any, is forgotten.
    hop->head.headers.clear();
    size_t space = line.find(' ');
    uint16_t status = 0;
    if (space != std::string_view::npos)
      for (size_t i = space + 1; i < line.size() && i < space + 4 && std::isdigit((unsigned char)line[i]); ++i)
        status = uint16_t(status * 10 + (line[i] - '0'));
    hop->head.status = status;
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    if (hop->head.status >= 100 && hop->head.status < 200) return length;
    hop->head_done = true;
    if (hop->follow_redirects && is_redirect(hop->head.status)) {
      for (const auto& field : hop->head.headers)
        if (ieq(field.name, "location")) hop->location = field.value;
      if (hop->location) {
        hop->redirecting = true;
        return 0;  // the body of a redirect is not wanted
      }
    }
    if (!(*hop->on_head)(hop->head)) {
      hop->stopped = true;
      return 0;
    }
    return length;
  }
  if (line[0] == ' ' || line[0] == '\t') return length;  // obsolete line folding: not kept
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  hop->head.headers.push_back({std::string(line.substr(0, colon)), trim(line.substr(colon + 1))});
  return length;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t length = size * count;
  hop->last_activity = Clock::now();
  if (hop->redirecting || !hop->head_done) return length;
  if ((hop->options->should_stop && hop->options->should_stop()) || !(*hop->on_body)(std::string_view(data, length))) {
    hop->stopped = true;
    return 0;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* hop = static_cast<Hop*>(user);
  if ((hop->options->should_stop && hop->options->should_stop()) || process_state().ending.load()) {
    hop->stopped = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (down != hop->seen_down || up != hop->seen_up) {
    hop->seen_down = down;
    hop->seen_up = up;
    hop->last_activity = now;
  } else if (now - hop->last_activity > hop->options->stall_limit) {
    hop->stalled = true;
    return 1;
  }
  return 0;
}

curl_socket_t open_checked_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* hop = static_cast<Hop*>(user);
  if (!is_public_address(&address->addr, address->addrlen)) {
    hop->refused_address = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Handles between calls. A curl handle keeps its open connections, TLS sessions and the loaded CA
// store after a transfer, so the next call to the same server skips the connect, the handshake and
// the reading of the system's certificates (tens of milliseconds each time). A handle serves one
// call at a time; curl reuses a connection only where host, port, proxy and TLS settings all match.
// Calls that must reach public addresses only keep handles of their own: their connections were all
// opened through the address check, and none opened without it is ever lent to them.
class HandlePool {
 public:
  EasyHandle take(bool public_addresses_only) {
    {
      std::lock_guard lock(mutex_);
      auto& idle = idle_[public_addresses_only];
      if (!idle.empty()) {
        EasyHandle handle = std::move(idle.back());
        idle.pop_back();
        return handle;
      }
    }
    return EasyHandle(curl_easy_init());
  }

  void give_back(bool public_addresses_only, EasyHandle handle) {
    // Forgets every option of the call, the pointers into its stack frame included; the
    // connections and caches stay.
    curl_easy_reset(handle.get());
    std::lock_guard lock(mutex_);
    auto& idle = idle_[public_addresses_only];
    if (idle.size() < kMaxIdle) idle.push_back(std::move(handle));
    // else closed as it goes out of scope
  }

 private:
  // Enough for the calls the page makes side by side at start.
  static constexpr size_t kMaxIdle = 4;
  std::mutex mutex_;
  std::vector<EasyHandle> idle_[2];
};

HandlePool& handle_pool() {
  // Never destroyed: calls on other threads may still be under way while the process ends.
  static HandlePool* pool = new HandlePool;
  return *pool;
}

// A handle from the pool for one hop, given back when the hop ends.
class PooledHandle {
 public:
  explicit PooledHandle(bool public_addresses_only)
      : public_addresses_only_(public_addresses_only), handle_(handle_pool().take(public_addresses_only)) {}
  ~PooledHandle() {
    if (handle_) handle_pool().give_back(public_addresses_only_, std::move(handle_));
  }
  PooledHandle(const PooledHandle&) = delete;
  PooledHandle& operator=(const PooledHandle&) = delete;
  CURL* get() const { return handle_.get(); }

 private:
  bool public_addresses_only_;
  EasyHandle handle_;
};

}  // namespace

std::chrono::milliseconds default_stall_limit() {
#ifdef CORVINA_TEST_SEAMS
  if (auto limit = test_seams_stall_limit()) return *limit;
#endif
  return kStallLimit;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool tchar = std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
    if (!tchar || c >= 0x80) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

Outcome send_request(const HttpRequest& first, const HttpOptions& options, const HeadHandler& on_head,
                     const BodyHandler& on_body) {
  global_init();
  for (const auto& [name, value] : first.headers) {
    if (!valid_header_name(name)) return {Stage::kNoAnswer, "invalid HTTP header name `" + name + "`"};
    // The value is not quoted: it may be a secret.
    if (!valid_header_value(value)) return {Stage::kNoAnswer, "invalid HTTP header value for `" + name + "`"};
  }

  const Clock::time_point deadline = Clock::now() + options.total_timeout.value_or(std::chrono::milliseconds(0));
  HttpRequest request = first;
  for (int redirects = 0;; ++redirects) {
    char error_buffer[CURL_ERROR_SIZE] = {};
    HeaderList connect_to, headers;
    Hop hop;
    // Declared after everything the handle is given pointers to, so that it is reset before they go.
    PooledHandle easy(options.public_addresses_only);
    if (!easy.get()) return {Stage::kNoClient, "could not create a curl handle"};
    CURL* h = easy.get();
    hop.options = &options;
    hop.on_head = &on_head;
    hop.on_body = &on_body;
    hop.follow_redirects = static_cast<bool>(options.allow_redirect);
    hop.head.url = request.url;

    const std::string href = request.url.href();
    curl_easy_setopt(h, CURLOPT_URL, href.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    // A proxy's answer to CONNECT would otherwise reach the header callback as if it were the server's.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);

    if (options.public_addresses_only) {
      // With a proxy the connection goes to the proxy, which resolves the name itself; we name the
      // proxy to curl explicitly so that our decision and curl's are the same.
      auto proxy = env_proxy_for(request.url);
      curl_easy_setopt(h, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
      // curl would otherwise apply its own reading of no_proxy and might go direct, unchecked.
      curl_easy_setopt(h, CURLOPT_NOPROXY, "");
      if (!proxy) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &hop);
      }
    }

#ifdef CORVINA_TEST_SEAMS
    for (const auto& entry : test_seams_connect_to()) append(connect_to, entry);
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    const auto ca_file = test_seams_ca_file();
    if (ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file->c_str());
#endif

    if (options.total_timeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<long long>(left, 1)));
    }

    // The page's headers only; curl's defaults that the page did not ask for are taken away.
    bool has_content_type = false, has_expect = false;
    for (const auto& [name, value] : request.headers) {
      if (ieq(name, "content-type")) has_content_type = true;
      if (ieq(name, "expect")) has_expect = true;
      // curl reads "Name:" as "remove this header" and "Name;" as "send it empty".
      append(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_content_type) append(headers, "Content-Type:");
    if (!has_expect) append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // curl sends a request again, on a new connection, when a kept one closes before any answer.
    // That is harmless for a GET, but a POST (a rotating refresh token, a payment) must go out once:
    // anything but a GET goes out on a connection of its own.
    if (request.method != "GET") curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

    if (request.body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "DELETE") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else {
      // A bodiless POST, PUT or PATCH still says Content-Length: 0.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(h);
    auto error_text = [&] {
      if (hop.refused_address && !hop.head_done)
        return std::string("connection to a non-public address refused for ") + request.url.host;
      return std::string(error_buffer[0] ? error_buffer : curl_easy_strerror(code));
    };

    if (hop.redirecting) {
      if (redirects >= options.max_redirects) return {Stage::kNoAnswer, "too many redirects"};
      auto target = parse_url(*hop.location, &request.url);
      if (!target.ok()) return {Stage::kNoAnswer, "invalid redirect location"};
      if (!options.allow_redirect(*target))
        return {Stage::kNoAnswer, "redirect to a refused address: " + target->href()};
      const bool same_origin = target->scheme == request.url.scheme && target->host == request.url.host &&
                               target->effective_port() == request.url.effective_port();
      if (!same_origin)
        std::erase_if(request.headers, [](const auto& h) { return !follows_to_another_origin(h.first); });
      if (hop.head.status == 301 || hop.head.status == 302 || hop.head.status == 303) {
        // As browsers do: the request becomes a GET without a body.
        if (request.method != "GET" || request.body) {
          request.method = "GET";
          request.body.reset();
          std::erase_if(request.headers, [](const auto& h) { return is_content_header(h.first); });
        }
      }
      request.url = std::move(*target);
      continue;
    }
    if (hop.stalled) {
      std::string text = "no data moved for " + duration_text(options.stall_limit);
      return {hop.head_done ? Stage::kBody : Stage::kNoAnswer, std::move(text)};
    }
    if (hop.stopped) return {Stage::kStopped, {}};
    if (!hop.head_done) return {Stage::kNoAnswer, code == CURLE_OK ? "no answer" : error_text()};
    if (code != CURLE_OK) return {Stage::kBody, error_text()};
    return {Stage::kComplete, {}};
  }
}

Outcome fetch_whole(const HttpRequest& request, const HttpOptions& options, WholeResponse& out) {
  return send_request(
      request, options,
      [&](const ResponseHead& head) {
        out.head = head;
        return true;
      },
      [&](std::string_view piece) {
        out.body.append(piece);
        return true;
      });
}

}  // namespace corvina::net
