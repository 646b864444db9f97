// Runs against the session's real keyring (scripts/test-session starts one). One test alone in its
// process: the library keeps its connection to the store for the life of the process.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "secret_store.h"

namespace corvina::platform {
namespace {

// Counts the store's session openings this process sends on the session bus.
GDBusMessage* count_session_openings(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  const char* member = g_dbus_message_get_member(message);
  if (!incoming && member && std::string(member) == "OpenSession") ++*static_cast<std::atomic<int>*>(data);
  return message;
}

TEST(SecretStoreWarmUp, AReadAfterTheWarmUpOpensNoSessionOfItsOwn) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run under scripts/test-session";
  // An entry written by another process, as an earlier run of the program would have: reading it
  // needs a session with the store, which this process has not opened yet.
  const std::string account = "corvina-test-" + std::to_string(getpid()) + "-key";
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) _exit(store_secret("corvina", account, "sk-stored").ok() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  std::atomic<int> openings = 0;
  guint filter = g_dbus_connection_add_filter(bus, count_session_openings, &openings, nullptr);

  bool warmed = false;
  warm_secret_store([&] { warmed = true; });
  EXPECT_FALSE(warmed) << "the warm-up must not block its caller";
  while (!warmed) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(openings.load(), 1);

  const int warm = openings.load();
  auto found = find_secret("corvina", account);
  ASSERT_TRUE(found.ok()) << found.error().message;
  EXPECT_EQ(found->value_or(""), "sk-stored");
  EXPECT_EQ(openings.load(), warm) << "the read opened a session of its own";
  g_dbus_connection_remove_filter(bus, filter);
  EXPECT_TRUE(delete_secret("corvina", account).ok());
}

}  // namespace
}  // namespace corvina::platform
