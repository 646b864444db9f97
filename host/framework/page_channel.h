// The way back from the host to one window's page: a queue of JSON items (late replies and events) and
// the page's outstanding long poll, answered with everything queued once the main loop is idle.
//
// Every message of a page's relay names its page (one random token per document). The page is known
// by that name rather than by WebKit's load events: the new document's first messages may reach the
// host before or after the navigation's commit signal, and either order must work.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace corvina::framework {

class PageChannel {
 public:
  using Answer = std::function<void(std::string items_json)>;

  PageChannel();
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Main thread only. A message of `page` arrived: answers the generation its replies belong to, or 0
  // when that page has already been replaced (its messages go unanswered). A page not seen before
  // replaces the current one, whose poll and queued items go with it.
  uint64_t enter(const std::string& page);
  // The generation of the current page; unique across channels, renewed by every new page.
  uint64_t generation() const { return generation_; }

  // Main thread only. Queues one item (a JSON object text).
  void push(std::string item);
  // Main thread only. Holds the page's poll until there is something to send, or for kMaxPollHoldMs
  // at most: then it is answered with an empty array, and the page polls again.
  void hold_poll(Answer answer);

  // A held poll keeps its message's reply and the JavaScript context the answer is made in, which
  // belongs to WebKit: WebKit ends the engine behind it once the page's messages pause for a while
  // (about ten seconds) and starts another for the next one. A poll held past that pause had its
  // release end the old engine beside the new one, and JavaScriptCore crashed in that now and then.
  // Answered well within the pause, the poll keeps WebKit's engine in use while the page lives, so
  // the host never holds the last of it.
  static constexpr unsigned kMaxPollHoldMs = 3000;

 private:
  void schedule_flush();
  static int flush(void* self);
  static int expire_poll(void* self);
  void drop_poll_timer();

  void reset();

  std::string page_;
  uint64_t generation_;
  // Pages replaced in this channel, newest last; bounded, as a page's late message comes soon or never.
  std::deque<std::string> retired_;
  std::vector<std::string> items_;
  Answer poll_;
  unsigned flush_source_ = 0;
  unsigned poll_timer_ = 0;
};

// Joins item texts into one JSON array text.
std::string json_array_of(const std::vector<std::string>& items);

}  // namespace corvina::framework
