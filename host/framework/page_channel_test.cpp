#include "page_channel.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace corvina::framework {
namespace {

void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A poll's answer, as the relay would see it.
struct Poll {
  std::optional<std::string> items;
  PageChannel::Answer answer() {
    return [this](std::string text) { items = std::move(text); };
  }
};

// The new document's first messages may reach the host before or after the signals of the navigation
// that made it; its poll must be answered either way, and the old page must not disturb it.
TEST(PageChannelTest, ANewPageIsKnownByItsOwnMessagesWhateverTheOrder) {
  PageChannel channel;
  uint64_t old_page = channel.enter("old");
  ASSERT_NE(old_page, 0u);
  Poll old_poll;
  channel.hold_poll(old_poll.answer());
  channel.push(R"({"id":1,"ok":"queued for the old page"})");

  // The new page polls and sends its first call before anything else tells the host it exists.
  uint64_t new_page = channel.enter("new");
  ASSERT_NE(new_page, 0u);
  EXPECT_NE(new_page, old_page);
  EXPECT_EQ(channel.generation(), new_page);
  Poll new_poll;
  channel.hold_poll(new_poll.answer());
  EXPECT_EQ(channel.enter("new"), new_page) << "the same page keeps its generation";

  // A late message of the replaced page is not answered and does not take the channel back.
  EXPECT_EQ(channel.enter("old"), 0u);
  EXPECT_EQ(channel.generation(), new_page);

  channel.push(R"({"id":1,"ok":"for the new page"})");
  drain_main_loop();
  EXPECT_FALSE(old_poll.items) << "the old page's poll went with it";
  EXPECT_EQ(new_poll.items, R"([{"id":1,"ok":"for the new page"}])");
}

TEST(PageChannelTest, EveryPollOfAPageIsAnsweredWithAllQueuedItems) {
  PageChannel channel;
  ASSERT_NE(channel.enter("page"), 0u);
  channel.push(R"({"event":"a","payload":1})");
  channel.push(R"({"event":"b","payload":2})");
  Poll first;
  channel.hold_poll(first.answer());
  drain_main_loop();
  EXPECT_EQ(first.items, R"([{"event":"a","payload":1},{"event":"b","payload":2}])");

  Poll second;
  channel.hold_poll(second.answer());
  drain_main_loop();
  EXPECT_FALSE(second.items) << "held until there is something to send";
  channel.push(R"({"id":2,"ok":null})");
  drain_main_loop();
  EXPECT_EQ(second.items, R"([{"id":2,"ok":null}])");
}

// A quiet page's poll is not held for ever: it is answered with nothing after a while, and the page
// polls again.
TEST(PageChannelTest, AQuietPollIsAnsweredWithNothingInTime) {
  PageChannel channel;
  ASSERT_NE(channel.enter("page"), 0u);
  Poll poll;
  auto held = std::chrono::steady_clock::now();
  channel.hold_poll(poll.answer());
  auto deadline = held + std::chrono::milliseconds(PageChannel::kMaxPollHoldMs) + std::chrono::seconds(2);
  while (!poll.items && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(poll.items, "[]");
  EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(PageChannel::kMaxPollHoldMs));

  // The next poll is answered as soon as there is something to send.
  Poll next;
  channel.hold_poll(next.answer());
  channel.push(R"({"id":3,"ok":1})");
  drain_main_loop();
  EXPECT_EQ(next.items, R"([{"id":3,"ok":1}])");
}

TEST(PageChannelTest, AMessageWithoutAPageIsNotAnswered) {
  PageChannel channel;
  EXPECT_EQ(channel.enter(""), 0u);
}

}  // namespace
}  // namespace corvina::framework
