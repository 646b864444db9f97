/*
 * Gathers items for one page and hands them over through a single held poll. A flush is armed once
 * a poll and an item are both present; flush and the time-out both empty poll_ before they answer,
 * so a poll is answered once. No lock guards this state, so it all belongs to the main loop's
 * thread.
 */
#include "page_channel.h"

#include <glib.h>

#include <algorithm>

namespace corvina::framework {
namespace {

// Unique across windows, so an answer meant for a page never reaches another window's page.
uint64_t next_generation() {
  static uint64_t counter = 0;
  return ++counter;
}

constexpr size_t kMaxRetired = 64;

}  // namespace

std::string json_array_of(const std::vector<std::string>& items) {
  // Two brackets plus one comma per item: texts of 3 and 4 characters reserve 11 for the 10
  // written.
  size_t size = 2;
  for (const auto& item : items) size += item.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += ']';
  return out;
}

PageChannel::PageChannel() : generation_(next_generation()) {}

uint64_t PageChannel::enter(const std::string& page) {
  if (page.empty()) return 0;
  if (page == page_) return generation_;
  if (std::find(retired_.begin(), retired_.end(), page) != retired_.end()) return 0;
  if (!page_.empty()) {
    retired_.push_back(std::move(page_));
    if (retired_.size() > kMaxRetired) retired_.pop_front();
  }
  page_ = page;
  generation_ = next_generation();
  // An armed flush survives the reset; without a poll or items it returns unanswered.
  reset();
  return generation_;
}

PageChannel::~PageChannel() {
  // Both sources hold a raw pointer to this channel, so neither may outlive it.
  if (flush_source_) g_source_remove(flush_source_);
  drop_poll_timer();
}

void PageChannel::push(std::string item) {
  items_.push_back(std::move(item));
  schedule_flush();
}

void PageChannel::hold_poll(Answer answer) {
  poll_ = std::move(answer);
  drop_poll_timer();
  poll_timer_ = g_timeout_add(kMaxPollHoldMs, &PageChannel::expire_poll, this);
  if (!items_.empty()) schedule_flush();
}

int PageChannel::expire_poll(void* self) {
  auto* channel = static_cast<PageChannel*>(self);
  // GLib drops this source on return, so a kept id would make drop_poll_timer remove a source
  // already gone.
  channel->poll_timer_ = 0;
  Answer answer = std::move(channel->poll_);
  channel->poll_ = nullptr;
  if (answer) answer("[]");
  return G_SOURCE_REMOVE;
}

void PageChannel::drop_poll_timer() {
  if (poll_timer_) g_source_remove(poll_timer_);
  poll_timer_ = 0;
}

void PageChannel::reset() {
  items_.clear();
  poll_ = nullptr;
  drop_poll_timer();
}

void PageChannel::schedule_flush() {
  // Answer after the work already queued on the main loop, so a burst of events leaves in one answer.
  if (poll_ && !flush_source_) flush_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &PageChannel::flush, this, nullptr);
}

int PageChannel::flush(void* self) {
  auto* channel = static_cast<PageChannel*>(self);
  channel->flush_source_ = 0;
  if (!channel->poll_ || channel->items_.empty()) return G_SOURCE_REMOVE;
  Answer answer = std::move(channel->poll_);
  channel->poll_ = nullptr;
  channel->drop_poll_timer();
  std::string text = json_array_of(channel->items_);
  // Cleared before the answer runs, so an item pushed from inside it waits for the next poll.
  channel->items_.clear();
  answer(std::move(text));
  return G_SOURCE_REMOVE;
}

}  // namespace corvina::framework
