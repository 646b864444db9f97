#include "loopback_server.h"
#include "os_error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvina::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A request head larger than this is no browser's callback; the connection is dropped.
constexpr size_t kMaxHeadBytes = 16 * 1024;
// Browsers open spare connections that may never carry a request; these limits keep them from piling up.
constexpr size_t kMaxConnections = 64;
constexpr auto kIdleConnectionLimit = std::chrono::seconds(30);
constexpr auto kWriteLimit = std::chrono::seconds(2);

// Writes all of `data` to a non-blocking socket, waiting for room at most until `deadline`.
bool write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

void close_gently(int fd) {
  // Unread input at close would make the kernel reset the connection and the client could lose
  // the answer; read what is left after signalling the end of our side.
  ::shutdown(fd, SHUT_WR);
  char sink[1024];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  ::close(fd);
}

}  // namespace

LoopbackRequest::LoopbackRequest(int fd, std::string method, std::string target)
    : fd_(fd), method_(std::move(method)), target_(std::move(target)) {}

LoopbackRequest::LoopbackRequest(LoopbackRequest&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), method_(std::move(other.method_)), target_(std::move(other.target_)) {}

LoopbackRequest::~LoopbackRequest() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> LoopbackRequest::respond(int status, std::string_view reason, std::string_view content_type,
                                      std::string_view body) {
  if (fd_ < 0) return fail("the connection is already answered");
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                       "\r\nContent-Type: " + std::string(content_type) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  answer.append(body);
  bool written = write_all(fd_, answer, Clock::now() + kWriteLimit);
  close_gently(std::exchange(fd_, -1));
  if (!written) return fail("the answer could not be written");
  return {};
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(os_error_text(errno));
  // Lets a new listener bind at once while connections of the previous one linger in TIME_WAIT;
  // a socket that still listens keeps the port to itself.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    int code = errno;
    ::close(fd);
    return fail(os_error_text(code));
  }
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(fd));
}

LoopbackServer::~LoopbackServer() {
  ::close(listen_fd_);
  for (auto& c : connections_) ::close(c.fd);
}

void LoopbackServer::accept_all() {
  while (true) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN, or a connection that went away before it was taken
    }
    if (connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    connections_.push_back({fd, {}, Clock::now()});
  }
}

bool LoopbackServer::read_from(Connection& c) {
  char buffer[4096];
  while (true) {
    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      ::close(c.fd);
      return true;
    }
    c.head.append(buffer, static_cast<size_t>(n));
    size_t end = c.head.find("\r\n\r\n");
    if (end == std::string::npos) end = c.head.find("\n\n");
    if (end == std::string::npos) {
      if (c.head.size() <= kMaxHeadBytes) continue;
      ::close(c.fd);
      return true;
    }
    std::string_view line(c.head.data(), std::min(c.head.find('\n'), end));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = line.find(' ');
    size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last == first || !line.substr(last + 1).starts_with("HTTP/")) {
      (void)LoopbackRequest(c.fd, {}, {}).respond(400, "Bad Request", "text/plain; charset=UTF-8", "Bad request");
      return true;
    }
    ready_.emplace_back(c.fd, std::string(line.substr(0, first)),
                        std::string(line.substr(first + 1, last - first - 1)));
    return true;
  }
}

void LoopbackServer::drop_stale_connections() {
  auto now = Clock::now();
  std::erase_if(connections_, [&](const Connection& c) {
    if (now - c.opened < kIdleConnectionLimit) return false;
    ::close(c.fd);
    return true;
  });
}

Result<std::optional<LoopbackRequest>> LoopbackServer::next_request(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (ready_.empty()) {
    drop_stale_connections();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    std::vector<pollfd> fds;
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const auto& c : connections_) fds.push_back({c.fd, POLLIN, 0});
    int rc = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (rc == 0) return std::optional<LoopbackRequest>();
    if (fds[0].revents & (POLLERR | POLLNVAL)) return fail("the listening socket failed");
    // Connections first: accepting appends to the list the poll entries were built from.
    std::vector<Connection> kept;
    for (size_t i = 0; i < connections_.size(); ++i) {
      if (fds[i + 1].revents == 0 || !read_from(connections_[i])) kept.push_back(std::move(connections_[i]));
    }
    connections_ = std::move(kept);
    if (fds[0].revents & POLLIN) accept_all();
  }
  LoopbackRequest request = std::move(ready_.front());
  ready_.pop_front();
  return std::optional<LoopbackRequest>(std::move(request));
}

}  // namespace corvina::platform
