// One running instance per user: a later launch hands its arguments to the running one and ends.
// The channel is a Unix socket in the user's private runtime folder, and only a peer of the same
// user is heard.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../base/result.h"

namespace corvina::platform {

struct Launch {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

class InstanceServer;

// Main thread, at start-up. Becomes the running instance and answers the server that hears later
// launches (`on_launch` is called on a thread of the server's own), or hands `mine` to the running
// instance and answers null; the caller then ends.
Result<std::unique_ptr<InstanceServer>> claim_single_instance(const std::filesystem::path& folder, const Launch& mine,
                                                              std::function<void(Launch)> on_launch);

class InstanceServer {
 public:
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  friend Result<std::unique_ptr<InstanceServer>> claim_single_instance(const std::filesystem::path&, const Launch&,
                                                                       std::function<void(Launch)>);
  InstanceServer() = default;
  void serve();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_path_;
  std::function<void(Launch)> on_launch_;
  struct Thread;
  std::unique_ptr<Thread> thread_;
};

// The wire form of a launch, and its reading; a malformed message answers nothing.
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view text);

}  // namespace corvina::platform
