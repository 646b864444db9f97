/*
 * Makes the first launch the running instance and passes the arguments of later ones to it. A file
 * lock decides which role a launch takes: the holder binds a Unix socket and serves it on its own
 * thread, while a launch that finds the lock taken connects, sends its arguments as JSON and waits
 * for a short reply. The end of the stream marks the end of a message, so each side must finish
 * sending before the other can act. Both sides check that the peer runs under the same user id
 * before exchanging anything.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "../base/json.h"
#include "../base/json_parse.h"
#include "os_error.h"

namespace corvina::platform {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxMessageBytes = 1 << 20;
constexpr int kPeerTimeoutMs = 2000;
constexpr auto kConnectPatience = std::chrono::seconds(5);
constexpr const char* kReplyOk = "ok";

std::string os_error(std::string_view what) {
  int e = errno;
  return std::string(what) + ": " + os_error_text(e);
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes is
  // accepted and one of 108 is refused.
  if (path.native().size() >= sizeof(addr.sun_path))
    return fail("the instance socket path is too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// Reads until the peer ends its side, within a deadline and a size limit.
std::optional<std::string> read_all(int fd, size_t limit, int timeout_ms) {
  std::string data;
  // One deadline covers the whole message, so a peer that sends a byte now and then cannot extend
  // the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    // Checked before appending, so the data never exceeds the limit; a message of exactly `limit`
    // bytes still passes.
    if (data.size() + static_cast<size_t>(n) > limit) return std::nullopt;
    data.append(buffer, static_cast<size_t>(n));
  }
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; a plain write would raise
    // SIGPIPE, which by default ends the process.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The failure is not reported: the launching side notices it by the reply that does not come.
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// The kernel supplies these credentials, so the peer cannot choose them. If they cannot be read,
// the peer counts as another user.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// Only a failed connect is retried, every 50 ms for about five seconds. Once connected, the launch
// is sent a single time and any reply but "ok" is a failure, so one launch is not delivered twice.
Result<void> hand_over(const fs::path& socket_path, const Launch& mine) {
  auto addr = TRY(socket_address(socket_path));
  auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(os_error("cannot create a socket"));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // The running instance must be ours too, or our arguments (a sign-in code) would go to a stranger.
      if (!same_user(fd)) {
        close(fd);
        return fail("the instance socket belongs to another user");
      }
      write_all(fd, encode_launch(mine));
      // Ends the message: the server's read_all returns its data only at end of stream, and would
      // otherwise time out without replying.
      shutdown(fd, SHUT_WR);
      auto reply = read_all(fd, 64, kPeerTimeoutMs);
      close(fd);
      if (reply && *reply == kReplyOk) return {};
      return fail("the running instance did not take the launch");
    }
    close(fd);
    // The running instance may hold the lock but not listen yet.
    if (std::chrono::steady_clock::now() > give_up) return fail(os_error("cannot reach the running instance"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// `stopping` is set by the destroying thread and read by serve(), hence atomic.
struct InstanceServer::Thread {
  std::thread thread;
  std::atomic<bool> stopping{false};
};

std::string encode_launch(const Launch& launch) {
  Json args = Json::array();
  for (const auto& arg : launch.args) args.push_back(arg);
  // Arguments and folders on Linux may hold bytes that are not UTF-8; `replace` substitutes them
  // where the default handler would throw.
  return Json{{"args", args}, {"cwd", launch.cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One argument that is not a string rejects the whole message. Other keys are ignored, and an
// empty `args` array is accepted.
std::optional<Launch> decode_launch(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const Json& json = *parsed;
  auto args = json.find("args");
  auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || cwd == json.end() || !cwd->is_string()) return std::nullopt;
  Launch launch;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

Result<std::unique_ptr<InstanceServer>> claim_single_instance(const fs::path& folder, const Launch& mine,
                                                              std::function<void(Launch)> on_launch) {
  fs::path lock_path = folder / "instance.lock";
  fs::path socket_path = folder / "instance.sock";
  std::unique_ptr<InstanceServer> server(new InstanceServer());
  // Close-on-exec matters for the lock: a child that inherited this descriptor would keep the
  // flock held after this process ended.
  server->lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (server->lock_fd_ < 0) return fail(os_error("cannot open " + lock_path.string()));
  // The lock decides who runs; it is released by the system when the running instance ends.
  if (flock(server->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(os_error("cannot lock " + lock_path.string()));
    TRY_VOID(hand_over(socket_path, mine));
    return std::unique_ptr<InstanceServer>();
  }

  auto addr = TRY(socket_address(socket_path));
  // A run that ended abruptly leaves its socket file behind, and bind would then fail with
  // EADDRINUSE. Holding the lock ensures that no running instance's socket is removed here.
  unlink(socket_path.c_str());
  server->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server->listen_fd_ < 0) return fail(os_error("cannot create a socket"));
  if (bind(server->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(os_error("cannot bind " + socket_path.string()));
  chmod(socket_path.c_str(), 0600);
  if (listen(server->listen_fd_, 8) != 0) return fail(os_error("cannot listen on " + socket_path.string()));
  server->socket_path_ = socket_path;
  server->on_launch_ = std::move(on_launch);
  // serve() uses `thread_` and `on_launch_` at once, so both must be set before the thread starts.
  server->thread_ = std::make_unique<InstanceServer::Thread>();
  server->thread_->thread = std::thread([s = server.get()] { s->serve(); });
  return server;
}

void InstanceServer::serve() {
  while (!thread_->stopping) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (thread_->stopping) return;
      // Other failures, such as running out of descriptors, may persist; the pause keeps the loop
      // from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (!same_user(fd)) {
      close(fd);
      continue;
    }
    auto text = read_all(fd, kMaxMessageBytes, kPeerTimeoutMs);
    auto launch = text ? decode_launch(*text) : std::nullopt;
    // The reply goes out before the callback runs, so the waiting launch is not held up by it.
    // Connections are handled one at a time, so a slow callback delays the next one.
    write_all(fd, launch ? kReplyOk : "malformed");
    close(fd);
    if (launch) on_launch_(std::move(*launch));
  }
}

InstanceServer::~InstanceServer() {
  if (thread_) {
    // Must precede the shutdown, so that serve() sees it when accept fails and leaves its loop.
    // The join also waits for a callback in progress, which therefore must not wait for the
    // destroying thread.
    thread_->stopping = true;
    // Wakes the blocked accept.
    shutdown(listen_fd_, SHUT_RDWR);
    if (thread_->thread.joinable()) thread_->thread.join();
  }
  // A launch that found the lock taken still has -1 here, so it leaves the running instance's
  // socket file alone.
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  // Released last: were the lock free before the unlink, a new instance could bind its socket and
  // have the file removed.
  if (lock_fd_ >= 0) close(lock_fd_);
}

}  // namespace corvina::platform
