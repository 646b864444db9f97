/*
 * Drives the sign-in and update commands through a dispatcher, as a caller of the host would, and
 * compares the text that comes back. The fixture points XDG_RUNTIME_DIR at a fresh directory
 * before each test, so the update folder is made there and removed afterwards. Canned TLS answers
 * stand in for the maker's hosts. The last test joins the download to the command that starts a
 * stored installer.
 */
#include "update_commands.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <fstream>
#include <thread>

#include "../net/signin_commands.h"
#include "../testing/local_tls_server.h"
#include "../testing/minisign_test_signer.h"
#include "../testing/test_dispatcher.h"
#include "pending_update.h"

namespace corvina::net {
namespace {

namespace fs = std::filesystem;

struct Commands : ::testing::Test {
  TestDispatcher host{[](Dispatcher& d) {
    register_signin_commands(d);
    update::register_update_commands(d);
  }};
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path runtime_dir = fs::temp_directory_path() / ("corvina-commands-test-" + std::to_string(getpid()));

  void SetUp() override {
    fs::remove_all(runtime_dir);
    fs::create_directories(runtime_dir);
    // This must come before the first download_update call, which looks up its folder while it
    // runs.
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(runtime_dir); }

  // Folds both outcomes into one string, so a test compares a result and an error message in the
  // same way: a null result reads "ok: null".
  std::string call(std::string_view name, Json args) {
    auto out = host.call(name, std::move(args));
    return out.ok() ? "ok: " + out.value().dump() : out.error().message;
  }
};

TEST_F(Commands, ArgumentsAreReadInTheirOrder) {
  EXPECT_EQ(call("oidc_login", Json{{"timeoutSecs", 1}}),
            "invalid args `url` for command `oidc_login`: command oidc_login missing required key url");
  EXPECT_EQ(call("oidc_login", Json{{"url", "https://tamrik.no/"}, {"timeoutSecs", -1}}),
            "invalid args `timeoutSecs` for command `oidc_login`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(call("download_update", Json{{"version", "1"}}),
            "invalid args `url` for command `download_update`: command download_update missing required key url");
  EXPECT_EQ(call("download_update", Json{{"url", "https://tamrik.no/x.exe"}, {"version", "1"}}),
            "invalid args `expectedSha256` for command `download_update`: command download_update missing required key "
            "expectedSha256");
  // The allowed name is only the beginning of this host, so a check by prefix would wrongly let it
  // through.
  EXPECT_EQ(call("oidc_login", Json{{"url", "https://tamrik.no.evil.example/"}, {"timeoutSecs", 1}}),
            "Only tamrik.no is allowed as OIDC authority");
}

TEST_F(Commands, DownloadUsesThePrivateUpdateFolderAndCreatesItOnlyWhenItFetches) {
  const fs::path folder = runtime_dir / "no.tamrik.corvina";
  EXPECT_EQ(
      call("download_update", Json{{"url", "https://tamrik.no/x.exe"}, {"expectedSha256", "x"}, {"version", "a/b"}}),
      "Refusing update version 'a/b': it holds a character that a file name may not hold");
  // The version was refused before the handler asked for the update folder, so the folder does not
  // exist yet.
  EXPECT_FALSE(fs::exists(folder));

  testing::CannedTlsServer server;
  server.answer("/x.exe", {200, "body", {}});
  // The digest "00" cannot match, so the fetch succeeds and the refusal comes afterwards, when the
  // folder has been created.
  std::string got = call("download_update",
                         Json{{"url", "https://tamrik.no/x.exe"}, {"expectedSha256", "00"}, {"version", "1.54.0"}});
  EXPECT_EQ(got,
            "SHA-256 mismatch — refusing update (expected 00, got "
            "230d8358dc8e8890b4c58deeb62912ee2f20357ae92a5cc861b98e68fe31acb5)");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The body was staged in this folder while it arrived; after the refusal nothing of it remains.
  EXPECT_TRUE(fs::is_empty(folder));
}

// The whole road: the download stores a signed installer and its marker, and the start of a pending
// update (another part of the host) accepts both, checks the signature again and starts it.
TEST_F(Commands, ADownloadedInstallerIsStartedByApplyPendingUpdateNow) {
  update::register_update_apply_command(host.dispatcher());
  testing::TestSigner signer;
  // The key is read from the environment during each download, so it has to be set before the
  // first call.
  setenv("CORVINA_TEST_UPDATE_PUBKEY", signer.public_key_base64().c_str(), 1);
  const fs::path ran = runtime_dir / "ran";
  const std::string script = "#!/bin/sh\necho \"$@\" > '" + ran.string() + "'\n";
  unsigned char digest[32];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  std::string hex;
  // Each byte gives two digits, high half first: 0xa5 becomes "a5".
  for (unsigned char b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];

  testing::CannedTlsServer server;
  server.answer("/Corvina-1.54.0.exe", {200, script, {}});
  server.answer("/Corvina-1.54.0.exe.minisig", {200, signer.sign(testing::bytes_of(script), true), {}});
  EXPECT_EQ(
      call("download_update",
           Json{{"url", "https://api.tamrik.no/Corvina-1.54.0.exe"}, {"expectedSha256", hex}, {"version", "1.54.0"}}),
      "ok: null");
  EXPECT_EQ(call("apply_pending_update_now", Json::object()), "ok: null");
  // The installer runs as a process of its own: on a loaded machine it may take seconds to start.
  for (int i = 0; i < 3000 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(ran);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART");
  unsetenv("CORVINA_TEST_UPDATE_PUBKEY");
}

}  // namespace
}  // namespace corvina::net
