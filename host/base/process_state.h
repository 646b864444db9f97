// The host's only process-wide values: the launch deep-link slot and the two flags.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace corvina {

class DeepLinkSlot {
 public:
  // Main thread only. Fills the slot; later fills are ignored.
  void fill(std::string link);
  // Main thread only. Moves the value out; the slot stays empty afterwards.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> value_;
  bool filled_ = false;
};

struct ProcessState {
  DeepLinkSlot deep_link;
  std::atomic<bool> chat_stream_abort{false};
  std::atomic<bool> sign_in_cancel{false};
};

ProcessState& process_state();

}  // namespace corvina
