// Test support for the net tests: a raw HTTPS/1.1 server on a loopback address whose handler writes
// bytes exactly as a test wants them (odd headers, pieces with pauses, cut connections), with a
// throw-away CA and a certificate for the approved names, made with the openssl tool once per test
// program; the test seams that route names to such servers; and a server of canned answers by path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvina::net::testing {

// The CA and the server certificate, made once per process.
struct TestPki {
  std::filesystem::path dir;
  std::string ca_pem, cert_pem, key_pem;

  static const TestPki& get() {
    static const TestPki pki = [] {
      TestPki p;
      p.dir = std::filesystem::temp_directory_path() / ("corvina-net-pki-" + std::to_string(getpid()));
      std::filesystem::create_directories(p.dir);
      p.ca_pem = (p.dir / "ca.pem").string();
      p.cert_pem = (p.dir / "server.pem").string();
      p.key_pem = (p.dir / "server.key").string();
      const std::string d = p.dir.string();
      const std::string names =
          "DNS:tamrik.no,DNS:www.tamrik.no,DNS:api.tamrik.no,DNS:api.openai.com,DNS:api.mistral.ai,"
          "DNS:api.anthropic.com,DNS:generativelanguage.googleapis.com,DNS:evil.example,DNS:public.example,"
          "DNS:other.example,DNS:private.example";
      const std::string script =
          "cd '" + d +
          "' && "
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
          "-days 2 -subj '/CN=Corvina test CA' -addext 'basicConstraints=critical,CA:TRUE' "
          "-addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null && "
          "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
          "-subj '/CN=api.tamrik.no' 2>/dev/null && "
          "printf 'subjectAltName=" +
          names +
          "\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
          "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
          "-extfile ext.cnf 2>/dev/null";
      if (std::system(script.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
      return p;
    }();
    static const struct Cleanup {
      std::filesystem::path dir;
      ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    } cleanup{pki.dir};
    return pki;
  }
};

struct RawRequest {
  std::string method;
  std::string target;
  std::string head;  // request line and headers, as received
  std::string body;

  // The value of the first header named `name` (case-insensitive), or nothing.
  std::optional<std::string> header(std::string_view name) const {
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
      size_t end = head.find("\r\n", pos + 2);
      std::string_view line = std::string_view(head).substr(pos + 2, end - pos - 2);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos && colon == name.size() &&
          std::equal(name.begin(), name.end(), line.begin(),
                     [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); })) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
      pos = end;
    }
    return std::nullopt;
  }
  size_t count_header(std::string_view name) const {
    size_t n = 0;
    std::string lower_head = head;
    for (char& c : lower_head) c = char(std::tolower((unsigned char)c));
    std::string needle = "\r\n" + std::string(name) + ":";
    for (char& c : needle) c = char(std::tolower((unsigned char)c));
    for (size_t p = lower_head.find(needle); p != std::string::npos; p = lower_head.find(needle, p + 1)) ++n;
    return n;
  }
};

class Connection {
 public:
  explicit Connection(SSL* ssl, int fd) : ssl_(ssl), fd_(fd) {}
  void send(std::string_view bytes) {
    if (!bytes.empty()) SSL_write(ssl_, bytes.data(), int(bytes.size()));
  }
  void pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }
  // Ends the connection without closing the TLS session properly, as a broken network would.
  void cut() {
    cut_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }
  bool was_cut() const { return cut_; }
  // Chunked transfer-encoding helpers for streamed answers.
  void chunk(std::string_view data) {
    char size[32];
    snprintf(size, sizeof size, "%zx\r\n", data.size());
    send(std::string(size) + std::string(data) + "\r\n");
  }
  void last_chunk() { send("0\r\n\r\n"); }

 private:
  SSL* ssl_;
  int fd_;
  bool cut_ = false;
};

// A whole answer with Content-Length and Connection: close; `extra` holds more header lines, each
// ending in CRLF.
inline std::string http_response(int status, std::string_view extra, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + std::string(extra) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A whole answer after which the connection stays open for the next request (a server made with
// LocalTlsServer::kKeepAlive reads on).
inline std::string kept_alive_response(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

inline std::string stream_head(int status = 200, std::string_view extra = "Content-Type: text/event-stream\r\n") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + std::string(extra) +
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
}

class LocalTlsServer {
 public:
  using Handler = std::function<void(const RawRequest&, Connection&)>;
  // kOnePerRequest: the connection ends after the handler's answer. kKeepAlive: the server reads the
  // next request on it until the client closes it (or the handler cuts it).
  enum Mode { kOnePerRequest, kKeepAlive };

  explicit LocalTlsServer(Handler handler, const char* address = "127.0.0.1", Mode mode = kOnePerRequest)
      : handler_(std::move(handler)), mode_(mode) {
    signal(SIGPIPE, SIG_IGN);  // a client that went away must not end the test program
    const TestPki& pki = TestPki::get();
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx_, pki.cert_pem.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, pki.key_pem.c_str(), SSL_FILETYPE_PEM);
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0)
      throw std::runtime_error("test server could not listen");
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LocalTlsServer() {
    (void)!write(stop_pipe_[1], "x", 1);
    acceptor_.join();
    {
      // Connections a client keeps open for later requests would otherwise hold their workers.
      std::lock_guard lock(mutex_);
      for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
    SSL_CTX_free(ctx_);
  }

  uint16_t port() const { return port_; }
  int connections() const { return connections_.load(); }
  std::vector<RawRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (true) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      connections_.fetch_add(1);
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    {
      std::lock_guard lock(mutex_);
      open_fds_.push_back(fd);
    }
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      for (;;) {
        RawRequest request;
        if (!read_request(ssl, request)) break;
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        Connection connection(ssl, fd);
        handler_(request, connection);
        if (connection.was_cut()) break;
        if (mode_ == kOnePerRequest) {
          SSL_shutdown(ssl);
          break;
        }
      }
    }
    SSL_free(ssl);
    {
      std::lock_guard lock(mutex_);
      std::erase(open_fds_, fd);
      close(fd);
    }
  }

  static bool read_request(SSL* ssl, RawRequest& request) {
    std::string data;
    char buffer[16384];
    size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      data.append(buffer, size_t(n));
    }
    request.head = data.substr(0, head_end + 2);
    request.body = data.substr(head_end + 4);
    size_t space = request.head.find(' ');
    request.method = request.head.substr(0, space);
    request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
    size_t length = 0;
    if (auto value = request.header("Content-Length")) length = std::stoul(*value);
    while (request.body.size() < length) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      request.body.append(buffer, size_t(n));
    }
    return true;
  }

  Handler handler_;
  Mode mode_;
  std::vector<int> open_fds_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Points the client's test seams at local servers: each entry maps a name's port 443 to a server.
class SeamEnvironment {
 public:
  SeamEnvironment() {
    setenv("CORVINA_TEST_CA", TestPki::get().ca_pem.c_str(), 1);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy", "HTTP_PROXY"})
      unsetenv(name);
  }
  ~SeamEnvironment() {
    for (const char* name :
         {"CORVINA_TEST_CA", "CORVINA_TEST_RESOLVE", "CORVINA_TEST_PUBLIC_ADDRESSES", "CORVINA_TEST_FETCH_TIMEOUT_MS"})
      unsetenv(name);
  }
  // A later route for the same host replaces the earlier one.
  void route(const std::string& host, const std::string& address, uint16_t port) {
    routes_[host] = address + ":" + std::to_string(port);
    std::string resolve;
    for (const auto& [name, target] : routes_) resolve += (resolve.empty() ? "" : ",") + name + ":443:" + target;
    setenv("CORVINA_TEST_RESOLVE", resolve.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> routes_;
};

struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string location;  // for redirects
};

// Answers each request with the canned answer for its path ("Not found" with 404 for any other),
// reachable on port 443 of the maker's names and evil.example through the seams while it lives.
class CannedTlsServer {
 public:
  CannedTlsServer() {
    for (const char* host : {"tamrik.no", "www.tamrik.no", "api.tamrik.no", "evil.example"})
      env_.route(host, "127.0.0.1", server_.port());
  }

  void answer(const std::string& path, CannedAnswer canned) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(canned);
  }

  // The paths asked for, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(path_of(request));
    return paths;
  }

 private:
  static std::string path_of(const RawRequest& request) { return request.target.substr(0, request.target.find('?')); }

  void serve(const RawRequest& request, Connection& connection) {
    std::optional<CannedAnswer> canned;
    {
      std::lock_guard lock(mutex_);
      if (auto it = answers_.find(path_of(request)); it != answers_.end()) canned = it->second;
    }
    if (!canned) return connection.send(http_response(404, "Content-Type: text/plain\r\n", "Not found"));
    std::string extra = "Content-Type: application/octet-stream\r\n";
    if (!canned->location.empty()) extra += "Location: " + canned->location + "\r\n";
    connection.send(http_response(canned->status, extra, canned->body));
  }

  SeamEnvironment env_;
  mutable std::mutex mutex_;
  std::map<std::string, CannedAnswer> answers_;
  // Last, so that it stops answering before the answers go away.
  LocalTlsServer server_{[this](const RawRequest& request, Connection& connection) { serve(request, connection); }};
};

}  // namespace corvina::net::testing
