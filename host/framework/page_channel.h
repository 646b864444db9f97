// The way back from the host to one page: a queue of JSON items (late replies and events) and the
// page's outstanding long poll, answered with everything queued once the main loop is idle.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvina::framework {

class PageChannel {
 public:
  using Answer = std::function<void(std::string items_json)>;

  PageChannel() = default;
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Main thread only. Queues one item (a JSON object text).
  void push(std::string item);
  // Main thread only. Holds the page's poll until there is something to send.
  void hold_poll(Answer answer);
  // Main thread only. The page is gone (reload): its items and its poll go with it.
  void reset();

 private:
  void schedule_flush();
  static int flush(void* self);

  std::vector<std::string> items_;
  Answer poll_;
  unsigned flush_source_ = 0;
};

// Joins item texts into one JSON array text.
std::string json_array_of(const std::vector<std::string>& items);

}  // namespace corvina::framework
