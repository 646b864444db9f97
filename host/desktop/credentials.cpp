#include "credentials.h"

#include <string.h>

#include <string>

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

// Wipes a copy of a secret when it goes out of scope.
struct WipedText {
  std::string text;
  ~WipedText() { explicit_bzero(text.data(), text.size()); }
};

Result<Json> store_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  WipedText value{TRY(args.text("value"))};
  TRY_VOID(open_entry(key));
  if (utf16_length(value.text) > kMaxValueUtf16Units)
    return fail("Failed to store credential: " + limit_text("password encoded as UTF-16", kMaxValueBlobBytes));
  TRY_VOID(with_prefix("Failed to store credential: ", platform::store_secret(kService, key, value.text)));
  return Json(nullptr);
}

Result<Json> get_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  TRY_VOID(open_entry(key));
  auto found = platform::find_secret(kService, key);
  if (!found) return fail("Failed to read credential: " + found.error().message);
  if (!found->has_value()) return Json(nullptr);
  WipedText value{std::move(**found)};
  // Another program may have written the entry with any bytes at all.
  if (!is_valid_utf8(value.text)) return fail("Failed to read credential: Data is not UTF-8 encoded");
  return Json(value.text);
}

Result<Json> delete_credential(const Args& args, const CallContext&) {
  auto key = TRY(args.text("key"));
  TRY_VOID(open_entry(key));
  TRY_VOID(with_prefix("Failed to delete credential: ", platform::delete_secret(kService, key)));
  return Json(nullptr);
}

}  // namespace

void register_credential_commands(Dispatcher& dispatcher) {
  dispatcher.add("store_credential", Runs::kMainThread, store_credential);
  dispatcher.add("get_credential", Runs::kMainThread, get_credential);
  dispatcher.add("delete_credential", Runs::kMainThread, delete_credential);
}

}  // namespace corvina::desktop
