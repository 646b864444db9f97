#include "credentials.h"

#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../base/dispatcher.h"
#include "../platform/secret_store.h"
#include "utf8.h"

namespace corvina::desktop {
namespace {

constexpr std::string_view kService = "corvina";
// The limits of the Windows credential entries that earlier installations wrote; holding every
// platform to them keeps a key or value that works on one working on all.
constexpr std::size_t kMaxKeyBytes = 513;
constexpr std::size_t kMaxValueUtf16Units = 1280;
constexpr std::size_t kMaxValueBlobBytes = 2 * kMaxValueUtf16Units;

std::string limit_text(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " + std::to_string(limit) +
         " chars";
}

Result<void> with_prefix(std::string_view prefix, Result<void> result) {
  if (!result) return fail(std::string(prefix) + result.error().message);
  return {};
}

// The entry's name check that comes before any work on the store.
Result<void> open_entry(std::string_view key) {
  if (key.size() > kMaxKeyBytes) return fail("Failed to open keyring entry: " + limit_text("user", kMaxKeyBytes));
  return {};
}

// Zeroes every byte a string has held, its spare capacity included, and empties it.
void wipe(std::string& text) {
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// Wipes a copy of a secret when it is replaced or goes out of scope.
struct WipedText {
  std::string text;
  WipedText() = default;
  explicit WipedText(std::string&& from) { replace(std::move(from)); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { wipe(text); }
  // The moved-from string is wiped too: its inline buffer keeps the bytes of a short text.
  void replace(std::string&& from) {
    wipe(text);
    text = std::move(from);
    wipe(from);
  }
};

// What the commands know of the store's entries, so that the reads the windows repeat at start-up
// answer without blocking the main loop on the store. It is filled by one search that does not block
// and by every answer the store gives the commands. Main thread only.
class KnownEntries {
 public:
  enum class State { kUnknown, kAbsent, kValue };

  State state(std::string_view key) const {
    // The store refuses such a name with a failure of its own, which must reach the caller.
    if (key.find('\0') != std::string_view::npos) return State::kUnknown;
    if (auto at = entries_.find(key); at != entries_.end()) return at->second.state;
    return whole_ ? State::kAbsent : State::kUnknown;
  }
  // Only for a key whose state is kValue.
  const std::string& value(std::string_view key) const { return entries_.find(key)->second.value.text; }

  void set_value(std::string_view key, std::string&& value) {
    Entry& entry = at(key);
    entry.state = State::kValue;
    entry.value.replace(std::move(value));
  }
  void set_absent(std::string_view key) { set(key, State::kAbsent); }
  // After a failure the store's state is not known: the next read asks it.
  void forget(std::string_view key) { set(key, State::kUnknown); }

  // Takes the answer of a search of the whole service for the keys the commands hold no state of: a
  // state they hold is at least as new as the search, and a write made while it ran must win. A key
  // with more than one entry, or a locked one, is left to the normal read, which settles those.
  void fill(std::vector<platform::ServiceEntry> found) {
    std::map<std::string, int, std::less<>> entries_per_key;
    for (const auto& entry : found) ++entries_per_key[entry.account];
    for (auto& entry : found) {
      if (!entries_.contains(entry.account)) {
        if (entry.secret && entries_per_key[entry.account] == 1) set_value(entry.account, std::move(*entry.secret));
        else forget(entry.account);
      }
      if (entry.secret) wipe(*entry.secret);
    }
    whole_ = true;
  }

 private:
  struct Entry {
    State state = State::kUnknown;
    WipedText value;
  };

  Entry& at(std::string_view key) {
    auto at = entries_.find(key);
    if (at == entries_.end()) at = entries_.try_emplace(std::string(key)).first;
    return at->second;
  }
  void set(std::string_view key, State state) {
    Entry& entry = at(key);
    entry.state = state;
    wipe(entry.value.text);
  }

  std::map<std::string, Entry, std::less<>> entries_;
  // Set once a search of the whole service has answered: a key it did not list has no entry.
  bool whole_ = false;
};

// One for the process: every window reads the same store.
KnownEntries& known_entries() {
  static KnownEntries known;
  return known;
}

Result<Json> store_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  WipedText value{TRY(args.text("value"))};
  TRY_VOID(open_entry(key));
  if (utf16_length(value.text) > kMaxValueUtf16Units)
    return fail("Failed to store credential: " + limit_text("password encoded as UTF-16", kMaxValueBlobBytes));
  auto stored = with_prefix("Failed to store credential: ", platform::store_secret(kService, key, value.text));
  if (!stored) {
    known_entries().forget(key);
    return stored.take_error();
  }
  known_entries().set_value(key, std::move(value.text));
  return Json(nullptr);
}

// The check runs on every answer, a known one included.
Result<Json> checked_text(const std::string& value) {
  // Another program may have written the entry with any bytes at all.
  if (!is_valid_utf8(value)) return fail("Failed to read credential: Data is not UTF-8 encoded");
  return Json(value);
}

Result<Json> get_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  TRY_VOID(open_entry(key));
  KnownEntries& known = known_entries();
  switch (known.state(key)) {
    case KnownEntries::State::kValue: return checked_text(known.value(key));
    case KnownEntries::State::kAbsent: return Json(nullptr);
    case KnownEntries::State::kUnknown: break;
  }
  auto found = platform::find_secret(kService, key);
  if (!found) return fail("Failed to read credential: " + found.error().message);
  if (!found->has_value()) {
    known.set_absent(key);
    return Json(nullptr);
  }
  known.set_value(key, std::move(**found));
  return checked_text(known.value(key));
}

Result<Json> delete_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  TRY_VOID(open_entry(key));
  auto deleted = with_prefix("Failed to delete credential: ", platform::delete_secret(kService, key));
  if (!deleted) {
    known_entries().forget(key);
    return deleted.take_error();
  }
  known_entries().set_absent(key);
  return Json(nullptr);
}

}  // namespace

void register_credential_commands(Dispatcher& dispatcher) {
  dispatcher.add("store_credential", Runs::kMainThread, store_credential);
  dispatcher.add("get_credential", Runs::kMainThread, get_credential);
  dispatcher.add("delete_credential", Runs::kMainThread, delete_credential);
}

void prefetch_credentials(std::function<void()> done) {
  platform::find_service_secrets(kService, [done = std::move(done)](Result<std::vector<platform::ServiceEntry>> found) {
    // A failed search leaves every read to the store, as without it.
    if (found) known_entries().fill(std::move(*found));
    if (done) done();
  });
}

}  // namespace corvina::desktop
