// A small blocking HTTP/1.1 server on the IPv4 loopback address: it queues incoming requests and
// hands them out one at a time, each with the connection to answer it on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../base/result.h"

namespace corvina::platform {

// One received request; owns its connection, which closes when the request is answered or dropped.
class LoopbackRequest {
 public:
  LoopbackRequest(int fd, std::string method, std::string target);
  LoopbackRequest(LoopbackRequest&& other) noexcept;
  LoopbackRequest& operator=(LoopbackRequest&&) = delete;
  ~LoopbackRequest();

  const std::string& method() const { return method_; }
  // The request target exactly as the client sent it (not decoded).
  const std::string& target() const { return target_; }

  // Writes a whole answer with `Connection: close` and closes the connection.
  Result<void> respond(int status, std::string_view reason, std::string_view content_type, std::string_view body);

 private:
  int fd_;
  std::string method_;
  std::string target_;
};

class LoopbackServer {
 public:
  // Binds and listens on 127.0.0.1:`port`. The failure text is the system's, e.g.
  // "Address already in use (os error 98)".
  static Result<std::unique_ptr<LoopbackServer>> bind(uint16_t port);
  ~LoopbackServer();  // closes the listening socket and every connection not handed out

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Waits at most `timeout` for the next complete request head. Nothing arrived: an empty optional.
  // A failure of the wait itself: the system's text.
  Result<std::optional<LoopbackRequest>> next_request(std::chrono::milliseconds timeout);

 private:
  struct Connection {
    int fd;
    std::string head;
    std::chrono::steady_clock::time_point opened;
  };

  explicit LoopbackServer(int fd) : listen_fd_(fd) {}
  void accept_all();
  // Reads what is there; answers true when the connection is finished with (closed or queued).
  bool read_from(Connection& connection);
  void drop_stale_connections();

  int listen_fd_;
  std::vector<Connection> connections_;
  std::deque<LoopbackRequest> ready_;
};

}  // namespace corvina::platform
