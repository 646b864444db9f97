/*
 * Exercises the single-instance channel over a real Unix socket in a fresh temporary folder for
 * each test. The first claim becomes the server, whose callback puts launches into a locked list
 * that the test body waits on. Later launches reach it either through a second claim or as raw
 * bytes, which lets the tests send messages a proper client would not. The server is a local of
 * the test body, so it is gone before the fixture it calls back into.
 */
#include "single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace corvina::platform {
namespace {
namespace fs = std::filesystem;

struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Launch> launches;

  void add(Launch launch) {
    std::lock_guard lock(mutex);
    launches.push_back(std::move(launch));
    cv.notify_all();
  }
  // The count is tested before sleeping, so a launch that arrived earlier is not missed. Answers
  // false when fewer than n have come after five seconds.
  bool wait_for(size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return launches.size() >= n; });
  }
};

struct SingleInstanceTest : ::testing::Test {
  fs::path folder;
  Received received;
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string rather than a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "corvina-instance-XXXXXX").string();
    folder = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(folder); }

  std::unique_ptr<InstanceServer> claim_first() {
    auto server = claim_single_instance(folder, {{"corvina"}, "/"}, [this](Launch l) { received.add(std::move(l)); });
    // A successful result may still hold null, which means another instance has the folder, so
    // both are checked. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_TRUE(server.ok() && *server);
    return server.ok() ? std::move(*server) : nullptr;
  }

  // Sends raw bytes to the running instance and answers its reply.
  std::string send_raw(std::string_view bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (folder / "instance.sock").c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return "no connection";
    }
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL, a server that closes early would end the test process with SIGPIPE;
      // here the send fails and the reply is still read.
      ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    // Marks the end of the message while leaving the other direction open for the reply.
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[64];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    close(fd);
    return reply;
  }
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsArgumentsOver) {
  auto server = claim_first();
  Launch second{{"/usr/bin/corvina", "--flag", "tamrik-kvx://cb?code=1", "ø"}, "/home"};
  auto claimed = claim_single_instance(folder, second, [](Launch) { FAIL() << "the second launch runs no server"; });
  ASSERT_TRUE(claimed.ok()) << claimed.error().message;
  EXPECT_EQ(*claimed, nullptr);
  ASSERT_TRUE(received.wait_for(1));
  EXPECT_EQ(received.launches[0].args, second.args);
  EXPECT_EQ(received.launches[0].cwd, "/home");

  // Once the running instance ends, the next launch runs.
  server.reset();
  auto next = claim_single_instance(folder, {{"corvina"}, "/"}, [](Launch) {});
  ASSERT_TRUE(next.ok());
  EXPECT_NE(*next, nullptr);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedAndTheServerKeepsServing) {
  auto server = claim_first();
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"({"args":"x","cwd":"/"})",
      R"({"args":[1],"cwd":"/"})",
      R"({"args":["a"]})",
      R"({"args":["a"],"cwd":5})",
      std::string("{\"args\":[\"\xff\"],\"cwd\":\"/\"}"),
  };
  for (const auto& message : cases) EXPECT_EQ(send_raw(message), "malformed") << message.substr(0, 40);
  // Past the size limit the server stops reading; the sender may see the connection reset.
  EXPECT_NE(send_raw(std::string(2 << 20, '{')), "ok");
  EXPECT_EQ(send_raw(R"({"args":[],"cwd":"/"})"), "ok");
  ASSERT_TRUE(received.wait_for(1));
  // A malformed message that had reached the callback would have raised this count.
  EXPECT_EQ(received.launches.size(), 1u);
  EXPECT_TRUE(received.launches[0].args.empty());
}

TEST_F(SingleInstanceTest, ArgumentsThatAreNotUtf8ArriveReplaced) {
  auto server = claim_first();
  auto claimed = claim_single_instance(folder, {{"corvina", "a\xffz"}, "/"}, [](Launch) {});
  ASSERT_TRUE(claimed.ok()) << claimed.error().message;
  ASSERT_TRUE(received.wait_for(1));
  // The byte FF cannot occur in UTF-8; it arrives as U+FFFD, the three bytes EF BF BD, with its
  // neighbours kept.
  EXPECT_EQ(received.launches[0].args[1], "a\xEF\xBF\xBDz");
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto server = claim_first();
  // Opens the folder and socket to everyone, so that the refusal has to come from the server and
  // not from file permissions.
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder / "instance.sock", fs::perms::all);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string reply = send_raw(R"({"args":["corvina","tamrik-kvx://stolen"],"cwd":"/"})");
    // An empty reply means connected but unanswered, since a failed connection gives text. _exit
    // keeps the child from running the fixture's clean-up on the parent's folder.
    _exit(reply.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(send_raw(R"({"args":[],"cwd":"/"})"), "ok");
  ASSERT_TRUE(received.wait_for(1));
  EXPECT_EQ(received.launches.size(), 1u);
  EXPECT_TRUE(received.launches[0].args.empty());
}

}  // namespace
}  // namespace corvina::platform
