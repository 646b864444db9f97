/*
 * Keeps one launch link for a single reader, and builds the shared state on first use.
 */
#include "process_state.h"

namespace corvina {

void DeepLinkSlot::fill(std::string link) {
  std::lock_guard lock(mutex_);
  // filled_ stays set after take(), so a later link is ignored even when the slot is empty.
  if (filled_) return;
  filled_ = true;
  value_ = std::move(link);
}

std::optional<std::string> DeepLinkSlot::take() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> out;
  // Swapping leaves value_ without a value; moving from it would leave an optional that still
  // holds a moved-from string.
  out.swap(value_);
  return out;
}

ProcessState& process_state() {
  static ProcessState state;
  return state;
}

}  // namespace corvina
