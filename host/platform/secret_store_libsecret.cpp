#include "secret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

namespace corvina::platform {
namespace {

// One schema for every entry; the service and the account tell entries apart.
const SecretSchema kSchema = {
    "corvina",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Attribute values travel as C strings: a NUL inside would silently cut the name short and point
// at another entry.
Result<void> check_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos)
    return fail("Platform secure storage failure: a name holds the NUL character");
  return {};
}

bool store_unreachable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_ACCESS_DENIED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID: return true;
    default: return false;
  }
}

Error describe(GError* error) {
  // Remote errors arrive as "GDBus.Error:org.freedesktop....: text"; the text alone is the message.
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string prefix =
      store_unreachable(error) ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ";
  return fail(prefix + (error->message ? error->message : ""));
}

// The items of one entry, unlocked (the store may ask the user for the keyring's password).
struct Items {
  GList* list = nullptr;
  Items() = default;
  Items(Items&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
  Items& operator=(Items&&) = delete;
  ~Items() { g_list_free_full(list, g_object_unref); }
};

Result<Items> matching_items(std::string_view service, std::string_view account) {
  TRY_VOID(check_name(service));
  TRY_VOID(check_name(account));
  const std::string service_text(service), account_text(account);
  g_autoptr(GHashTable) attributes =
      secret_attributes_build(&kSchema, "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
  g_autoptr(GError) error = nullptr;
  Items items;
  items.list = secret_service_search_sync(
      nullptr, &kSchema, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  if (error) return describe(error);
  // An entry that stays locked (the password prompt was dismissed or could not be shown) exists all
  // the same: answering "no entry" or "deleted" for it would be false.
  for (GList* at = items.list; at; at = at->next)
    if (secret_item_get_locked(static_cast<SecretItem*>(at->data)))
      return fail("Couldn't access platform secure storage: the keyring is locked");
  return items;
}

}  // namespace

Result<void> store_secret(std::string_view service, std::string_view account, std::string_view secret) {
  TRY_VOID(check_name(service));
  TRY_VOID(check_name(account));
  const std::string service_text(service), account_text(account);
  const std::string label = account_text + "." + service_text;
  // The value is copied into the library's locked, wiped-on-free memory.
  g_autoptr(SecretValue) value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  g_autoptr(GError) error = nullptr;
  if (!secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                         "service", service_text.c_str(), "account", account_text.c_str(), nullptr)) {
    if (error) return describe(error);
    return fail("Platform secure storage failure: the secret was not stored");
  }
  return {};
}

Result<std::optional<std::string>> find_secret(std::string_view service, std::string_view account) {
  auto items = TRY(matching_items(service, account));
  if (!items.list) return std::optional<std::string>{};
  auto* item = static_cast<SecretItem*>(items.list->data);
  g_autoptr(SecretValue) value = secret_item_get_secret(item);
  if (!value) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) return describe(error);
    value = secret_item_get_secret(item);
  }
  if (!value) return fail("Platform secure storage failure: the secret could not be loaded");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  return std::optional<std::string>{std::string(bytes, length)};
}

void warm_secret_store(std::function<void()> done) {
  secret_service_get(
      SECRET_SERVICE_OPEN_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        g_autoptr(GError) error = nullptr;
        // Held for the life of the program: the library hands this same connection, session open, to
        // every later call. A store that cannot be reached is reported by the reads themselves.
        static SecretService* held = nullptr;
        if (SecretService* service = secret_service_get_finish(result, &error); service && !held) held = service;
        else if (service) g_object_unref(service);
        if (*done) (*done)();
      },
      new std::function<void()>(std::move(done)));
}

void find_service_secrets(std::string_view service, std::function<void(Result<std::vector<ServiceEntry>>)> done) {
  using Done = std::function<void(Result<std::vector<ServiceEntry>>)>;
  if (auto named = check_name(service); !named) {
    done(named.take_error());
    return;
  }
  const std::string service_text(service);
  g_autoptr(GHashTable) attributes = secret_attributes_build(&kSchema, "service", service_text.c_str(), nullptr);
  secret_service_search(
      nullptr, &kSchema, attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        g_autoptr(GError) error = nullptr;
        Items items;
        items.list = secret_service_search_finish(nullptr, result, &error);
        if (error) return (*done)(describe(error));
        std::vector<ServiceEntry> entries;
        // Growing the vector would move short secrets out of their inline buffers unwiped.
        entries.reserve(g_list_length(items.list));
        for (GList* at = items.list; at; at = at->next) {
          auto* item = static_cast<SecretItem*>(at->data);
          g_autoptr(GHashTable) item_attributes = secret_item_get_attributes(item);
          const auto* account = static_cast<const char*>(g_hash_table_lookup(item_attributes, "account"));
          if (!account) continue;
          ServiceEntry& entry = entries.emplace_back(ServiceEntry{account, std::nullopt});
          if (secret_item_get_locked(item)) continue;
          if (g_autoptr(SecretValue) value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            entry.secret.emplace(bytes, length);
          }
        }
        (*done)(std::move(entries));
      },
      new Done(std::move(done)));
}

Result<void> delete_secret(std::string_view service, std::string_view account) {
  auto items = TRY(matching_items(service, account));
  for (GList* at = items.list; at; at = at->next) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(at->data), nullptr, &error)) return describe(error);
  }
  return {};
}

}  // namespace corvina::platform
