// Runs against the session's real keyring (scripts/test-session starts one).
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "../platform/secret_store.h"
#include "../testing/test_dispatcher.h"
#include "credentials.h"

namespace corvina::desktop {
namespace {

class DesktopCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run under scripts/test-session";
  }
  void TearDown() override {
    for (const auto& key : used_) (void)platform::delete_secret("corvina", key);
  }

  // A key of this test process alone, removed again at the end.
  std::string key(std::string_view name) {
    used_.push_back("corvina-test-" + std::to_string(getpid()) + "-" + std::string(name));
    return used_.back();
  }

  Result<Json> store(const std::string& key, const std::string& value) {
    return host.call("store_credential", Json{{"key", key}, {"value", value}});
  }
  Result<Json> get(const std::string& key) { return host.call("get_credential", Json{{"key", key}}); }
  Result<Json> remove(const std::string& key) { return host.call("delete_credential", Json{{"key", key}}); }

  TestDispatcher host{register_credential_commands};
  std::vector<std::string> used_;
};

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(DesktopCredentials, StoreReadOverwriteDelete) {
  const std::string k = key("token");
  EXPECT_EQ(outcome(get(k)), "null");
  EXPECT_EQ(outcome(remove(k)), "null");  // nothing to delete is no failure
  EXPECT_EQ(outcome(store(k, "first")), "null");
  EXPECT_EQ(outcome(get(k)), "\"first\"");
  EXPECT_EQ(outcome(store(k, "second")), "null");
  EXPECT_EQ(outcome(get(k)), "\"second\"");
  EXPECT_EQ(outcome(remove(k)), "null");
  EXPECT_EQ(outcome(get(k)), "null");
}

TEST_F(DesktopCredentials, KeysAreSeparateAndValuesComeBackExactly) {
  const std::string a = key("a"), b = key("b"), empty = key("empty");
  const std::string odd_value = std::string("nul\0inside", 10) + " \u00e6\u00f8\u00e5 \U0001F511 \"quoted\"";
  ASSERT_EQ(outcome(store(a, odd_value)), "null");
  ASSERT_EQ(outcome(store(b, "other")), "null");
  ASSERT_EQ(outcome(store(empty, "")), "null");
  EXPECT_EQ(get(a).value(), Json(odd_value));
  EXPECT_EQ(outcome(get(b)), "\"other\"");
  EXPECT_EQ(outcome(get(empty)), "\"\"");  // the empty text, not null
}

TEST_F(DesktopCredentials, ValueLimitInUtf16UnitsKeepsTheOldValue) {
  const std::string k = key("limit");
  const std::string refusal =
      "error: Failed to store credential: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 "
      "chars";
  struct Case {
    const char* what;
    std::string value;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"1280 characters of two UTF-8 bytes", repeat("\u00e9", 1280), true},
      {"1281 characters", repeat("\u00e9", 1281), false},
      {"1278 units and one pair", repeat("a", 1278) + "\U0001F600", true},
      {"1279 units and one pair", repeat("a", 1279) + "\U0001F600", false},
      {"640 pairs", repeat("\U0001F600", 640), true},
      {"641 pairs", repeat("\U0001F600", 641), false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(outcome(store(k, "old")), "null");
    auto reply = store(k, c.value);
    EXPECT_EQ(outcome(reply), c.stored ? "null" : refusal) << c.what;
    EXPECT_EQ(get(k).value(), Json(c.stored ? c.value : "old")) << c.what;
  }
}

TEST_F(DesktopCredentials, KeyLimitInBytes) {
  const std::string longest = key(repeat("k", 513 - key("").size()));
  ASSERT_EQ(longest.size(), 513u);
  EXPECT_EQ(outcome(store(longest, "v")), "null");
  EXPECT_EQ(outcome(get(longest)), "\"v\"");
  const std::string too_long = longest + "k";
  const std::string refusal =
      "error: Failed to open keyring entry: Attribute 'user' is longer than platform limit of 513 chars";
  EXPECT_EQ(outcome(store(too_long, "v")), refusal);
  EXPECT_EQ(outcome(get(too_long)), refusal);
  EXPECT_EQ(outcome(remove(too_long)), refusal);
}

TEST_F(DesktopCredentials, StoredBytesThatAreNotUtf8) {
  const std::string k = key("binary");
  ASSERT_TRUE(platform::store_secret("corvina", k, std::string("\xff\xfe\x00", 3)));
  EXPECT_EQ(outcome(get(k)), "error: Failed to read credential: Data is not UTF-8 encoded");
  EXPECT_EQ(outcome(remove(k)), "null");
}

// Runs `command` through the shell and returns its output and exit status.
std::pair<std::string, int> run_shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Runs corvina-cli with `environment` changes in front of it and returns its output lines.
std::string run_driver(const std::string& environment, const std::string& calls) {
  return run_shell("printf '%s\\n' '" + calls + "' | env " + environment + " " CORVINA_CLI_PATH).first;
}

TEST_F(DesktopCredentials, NoSessionBusGivesTheStoreFailure) {
  const std::string calls =
      R"({"id":1,"cmd":"store_credential","args":{"key":"k","value":"s3cret-value"}}' '{"id":2,"cmd":"get_credential","args":{"key":"k"}}' '{"id":3,"cmd":"delete_credential","args":{"key":"k"}})";
  // A bus address that leads nowhere, and no address at all (with nothing to start a bus from).
  for (std::string environment : {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvina-bus",
                                  "-u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u XDG_RUNTIME_DIR"}) {
    std::string out = run_driver(environment, calls);
    std::vector<Json> lines;
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(Json::parse(out.substr(start, end - start)));
    ASSERT_EQ(lines.size(), 3u) << environment << "\n" << out;
    const char* prefixes[] = {"Failed to store credential: Couldn't access platform secure storage: ",
                              "Failed to read credential: Couldn't access platform secure storage: ",
                              "Failed to delete credential: Couldn't access platform secure storage: "};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(lines[i].contains("err")) << environment << "\n" << out;
      std::string text = lines[i]["err"];
      EXPECT_TRUE(text.starts_with(prefixes[i])) << environment << "\n" << text;
      EXPECT_EQ(text.find("s3cret"), std::string::npos);
    }
  }
}

// Locks the keyring of a session of its own, so the shared test keyring stays usable; no password
// prompt can be shown there, so the entry stays locked.
TEST_F(DesktopCredentials, LockedKeyringIsNoMissingEntry) {
  std::string keyring_data = (std::filesystem::temp_directory_path() / "corvina-keyring-XXXXXX").string();
  ASSERT_NE(mkdtemp(keyring_data.data()), nullptr);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto [out, status] = run_shell(
      "env -u DISPLAY -u WAYLAND_DISPLAY CORVINA_LOCKED_KEYRING_CHILD=1 dbus-run-session -- sh -c '"
      "eval \"$(printf corvina-test | XDG_DATA_HOME=" +
      keyring_data +
      " gnome-keyring-daemon --unlock --components=secrets)\" && "
      "gdbus wait --session --timeout 10 org.freedesktop.secrets && exec " +
      self + " --gtest_filter=DesktopLockedKeyring.InItsOwnSession' 2>&1");
  std::filesystem::remove_all(keyring_data);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[       OK ] DesktopLockedKeyring.InItsOwnSession"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

TEST(DesktopLockedKeyring, InItsOwnSession) {
  if (!std::getenv("CORVINA_LOCKED_KEYRING_CHILD")) GTEST_SKIP() << "runs inside LockedKeyringIsNoMissingEntry";
  TestDispatcher host(register_credential_commands);
  const Json entry = {{"key", "locked"}, {"value", "v"}};
  // Written as an earlier run would have, so the commands know nothing of it.
  ASSERT_TRUE(platform::store_secret("corvina", "locked", "v"));
  // Entries the commands wrote themselves, whose writes fail once the keyring is locked.
  for (const char* key : {"store-fails", "delete-fails"})
    ASSERT_EQ(outcome(host.call("store_credential", {{"key", key}, {"value", "v"}})), "null");
  g_autoptr(SecretService) service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  g_autoptr(SecretCollection) collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(collection, nullptr);
  GList objects{collection, nullptr, nullptr};
  ASSERT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, nullptr), 1);
  // The search at start finds the entry locked: it knows neither its secret nor that it is missing.
  bool prefetched = false;
  prefetch_credentials([&] { prefetched = true; });
  while (!prefetched) g_main_context_iteration(nullptr, TRUE);

  const std::string reason = "Couldn't access platform secure storage: ";
  EXPECT_EQ(outcome(host.call("get_credential", {{"key", "locked"}})),
            "error: Failed to read credential: " + reason + "the keyring is locked");
  EXPECT_EQ(outcome(host.call("delete_credential", {{"key", "locked"}})),
            "error: Failed to delete credential: " + reason + "the keyring is locked");
  EXPECT_TRUE(
      outcome(host.call("store_credential", entry)).starts_with("error: Failed to store credential: " + reason));

  // After a failed write the entry's state is not known: the next read asks the store.
  EXPECT_TRUE(outcome(host.call("store_credential", {{"key", "store-fails"}, {"value", "w"}}))
                  .starts_with("error: Failed to store credential: " + reason));
  EXPECT_TRUE(outcome(host.call("delete_credential", {{"key", "delete-fails"}}))
                  .starts_with("error: Failed to delete credential: " + reason));
  for (const char* key : {"store-fails", "delete-fails"})
    EXPECT_EQ(outcome(host.call("get_credential", {{"key", key}})),
              "error: Failed to read credential: " + reason + "the keyring is locked")
        << key;
}

// Records the calls this process sends on the session bus, which libsecret shares.
class StoreCalls {
 public:
  StoreCalls() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    filter_ = g_dbus_connection_add_filter(bus_, record, this, nullptr);
  }
  ~StoreCalls() {
    g_dbus_connection_remove_filter(bus_, filter_);
    g_object_unref(bus_);
  }

  // The names of the calls sent since the last take, in order.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }
  // Waits up to `limit` for `member` to have been sent.
  bool wait_for(std::string_view member, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return sent_.wait_for(lock, limit, [&] { return std::find(calls_.begin(), calls_.end(), member) != calls_.end(); });
  }

 private:
  // Runs on the bus's own thread.
  static GDBusMessage* record(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto* self = static_cast<StoreCalls*>(data);
    // The store is this process's only peer; its calls may go to the store's unique bus name.
    const char* to = g_dbus_message_get_destination(message);
    const char* member = g_dbus_message_get_member(message);
    if (!incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL && member &&
        (!to || std::string_view(to) != "org.freedesktop.DBus")) {
      std::lock_guard lock(self->mutex_);
      self->calls_.emplace_back(member);
      self->sent_.notify_all();
    }
    return message;
  }

  GDBusConnection* bus_;
  guint filter_ = 0;
  std::mutex mutex_;
  std::condition_variable sent_;
  std::vector<std::string> calls_;
};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += name + " ";
  return out;
}

// Runs the main loop until `done` answers true.
void run_main_loop_until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST_F(DesktopCredentials, ReadsAfterThePrefetchAskTheStoreNothing) {
  const std::string text = key("text"), binary = key("binary-known"), missing = key("missing");
  // Written as an earlier run would have.
  ASSERT_TRUE(platform::store_secret("corvina", text, "sk-\u00e6\U0001F511"));
  ASSERT_TRUE(platform::store_secret("corvina", binary, std::string("\xff\xfe\x00", 3)));
  bool prefetched = false;
  prefetch_credentials([&] { prefetched = true; });
  run_main_loop_until([&] { return prefetched; });

  StoreCalls calls;
  struct Case {
    std::string key;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {text, "\"sk-\u00e6\U0001F511\""},
      {binary, "error: Failed to read credential: Data is not UTF-8 encoded"},
      {missing, "null"},
      {std::string("nul\0inside", 10),
       "error: Failed to read credential: Platform secure storage failure: a name holds the NUL character"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(get(c.key)), c.outcome) << c.key;
    EXPECT_EQ(joined(calls.take()), "") << c.key;
  }
}

TEST_F(DesktopCredentials, AWriteWhileThePrefetchRunsWinsOverIt) {
  struct Case {
    const char* what;
    std::function<Result<Json>(const std::string&)> write;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"store", [this](const std::string& k) { return store(k, "new"); }, "\"new\""},
      {"delete", [this](const std::string& k) { return remove(k); }, "null"},
  };
  for (const auto& c : cases) {
    const std::string k = key(std::string("during-") + c.what);
    ASSERT_TRUE(platform::store_secret("corvina", k, "old"));
    StoreCalls calls;
    bool prefetched = false;
    prefetch_credentials([&] { prefetched = true; });
    // Once the search has asked for the secrets' bytes the store answers it with the old secret, and
    // the answer waits for the main loop, which stops here. The bus's thread sends a call a moment
    // after the main loop issued it.
    run_main_loop_until([&] { return prefetched || calls.wait_for("GetSecrets", std::chrono::milliseconds(200)); });
    ASSERT_FALSE(prefetched) << c.what << ": the search ended before the write";
    ASSERT_EQ(outcome(c.write(k)), "null") << c.what;
    run_main_loop_until([&] { return prefetched; });
    EXPECT_EQ(outcome(get(k)), c.outcome) << c.what;
  }
}

TEST_F(DesktopCredentials, AReadAfterAWriteAsksTheStoreNothing) {
  const std::string stored = key("stored"), deleted = key("deleted");
  ASSERT_EQ(outcome(store(stored, "v")), "null");
  ASSERT_EQ(outcome(store(deleted, "v")), "null");
  ASSERT_EQ(outcome(remove(deleted)), "null");
  StoreCalls calls;
  EXPECT_EQ(outcome(get(stored)), "\"v\"");
  EXPECT_EQ(outcome(get(deleted)), "null");
  EXPECT_EQ(joined(calls.take()), "");
}

}  // namespace
}  // namespace corvina::desktop
