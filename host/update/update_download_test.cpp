/*
 * Tests download_update from the request to the files it leaves, with a canned TLS server and a
 * throw-away signing key. The fixture serves one good installer with its signature; a test then
 * changes the digest, the signature, the status, the address or the limit. Most failures are
 * checked twice over: by their exact text, and by the folder holding nothing afterwards.
 * Successful downloads are checked by the bytes of the stored files.
 */
#include "update_download.h"

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../testing/local_tls_server.h"
#include "../testing/minisign_test_signer.h"

namespace corvina::net {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::CannedAnswer;
using testing::CannedTlsServer;
using testing::TestSigner;

// Computes the digest in one call, apart from the piecewise hashing in the code under test, so the
// two check each other.
std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string out;
  // Room for two hex digits and the closing zero that snprintf writes.
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Binary mode keeps line ends and zero bytes as stored. A file that cannot be opened reads as an
// empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Escapes quotes and backslashes only, which is enough for the paths used here: they hold no
// control characters, and the letter beyond ASCII stays as it is.
std::string json_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string error_of(const Result<void>& r) { return r.ok() ? "ok" : r.error().message; }

struct UpdateDownload : ::testing::Test {
  CannedTlsServer server;
  TestSigner signer;
  fs::path folder;
  UpdateDownloadSetup setup;
  // The explicit length keeps the zero byte inside the text, where a plain literal would end. It
  // counts 16 written bytes and the literal's closing zero; with the 200000 that follow, the
  // installer has 200017 bytes.
  const std::string installer_bytes = std::string("MZ\x90\0installer\r\n\xff", 17) + std::string(200000, 'x');
  const std::string url = "https://tamrik.no/downloads/Corvina-1.54.0.exe";

  void SetUp() override {
    // Quote, backslash and a letter beyond ASCII: the marker must escape the path as JSON requires.
    folder = fs::temp_directory_path() / ("corvina-update \"test\" \\ ø-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    setup = {folder, signer.public_key_base64()};
    // The signature is made over the exact bytes served, so a plain download in any test succeeds
    // unless the test changes something.
    serve("/downloads/Corvina-1.54.0.exe", installer_bytes, signer.sign(bytes_of(installer_bytes), true));
  }
  void TearDown() override { fs::remove_all(folder); }

  void serve(const std::string& path, const std::string& body, const std::string& signature) {
    server.answer(path, {200, body, {}});
    server.answer(path + ".minisig", {200, signature, {}});
  }

  // The names in the folder, so a test can tell that nothing was left behind.
  std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UpdateDownload, StoresTheCheckedInstallerAndWritesTheMarkerByteForByte) {
  ASSERT_EQ(error_of(download_update(url, sha256_hex(installer_bytes), "1.54.0", setup)), "ok");
  const fs::path installer = folder / "Corvina-KVX-Update-1.54.0.exe";
  EXPECT_EQ(read_all(installer), installer_bytes);
  // Compared as text and not parsed, so the key order, the missing blanks and the escaping are all
  // fixed by this test.
  EXPECT_EQ(read_all(folder / "corvina-kvx-pending-update.json"),
            "{\"installer\":\"" + json_escaped(installer.string()) + "\",\"version\":\"1.54.0\"}");
  EXPECT_EQ(read_all(installer.string() + ".minisig"), signer.sign(bytes_of(installer_bytes), true));
  struct stat st {};
  ASSERT_EQ(stat(installer.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folder_entries(),
            (std::vector<std::string>{"Corvina-KVX-Update-1.54.0.exe", "Corvina-KVX-Update-1.54.0.exe.minisig",
                                      "corvina-kvx-pending-update.json"}));
  // The installer is requested first and its signature second, each once.
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/downloads/Corvina-1.54.0.exe", "/downloads/Corvina-1.54.0.exe.minisig"}));
}

TEST_F(UpdateDownload, AnInstallerAboveTheLimitIsRefusedAndLeavesNothing) {
  // The limit is inclusive: a body of exactly this size passes, and one byte less in the limit
  // refuses it.
  setup.size_limit = installer_bytes.size();
  ASSERT_EQ(error_of(download_update(url, sha256_hex(installer_bytes), "1.54.0", setup)), "ok");
  // Clears the first download's files, so that the check for an empty folder speaks of the refused
  // one.
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  setup.size_limit = installer_bytes.size() - 1;
  const std::string failure = error_of(download_update(url, sha256_hex(installer_bytes), "1.54.0", setup));
  // Only the two ends are compared. The number between them is what had arrived when the transfer
  // stopped, which depends on how the body was split into pieces.
  EXPECT_TRUE(failure.starts_with("download read failed: Response too large (")) << failure;
  EXPECT_TRUE(failure.ends_with(" bytes, limit " + std::to_string(setup.size_limit) + ")")) << failure;
  EXPECT_TRUE(folder_entries().empty());
  EXPECT_EQ(UpdateDownloadSetup{}.size_limit, kInstallerLimitBytes);
}

TEST_F(UpdateDownload, DigestFormsThatMatch) {
  std::string digest = sha256_hex(installer_bytes);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper case, a line end, leading blanks, and a tab with a carriage return: the comparison
  // ignores letter case and the white space around the digest.
  for (const std::string& form : {upper, digest + "\n", "  " + digest, "\t" + upper + "\r\n"})
    EXPECT_EQ(error_of(download_update(url, form, "1.54.0", setup)), "ok") << form;
}

TEST_F(UpdateDownload, DigestMismatchLeavesNothingAndShowsTheTrimmedText) {
  const std::string got = sha256_hex(installer_bytes);
  // In turn: empty, one digit short, one digit too long, the right length with other digits, and a
  // last character that is not hexadecimal. None may match, not even partly.
  for (const std::string& expected :
       {std::string(), got.substr(1), got + "0", std::string(64, '0'), got.substr(0, 63) + "g"}) {
    // The blank and the line end put around the digest are absent from the expected message, which
    // shows the trimmed text.
    EXPECT_EQ(error_of(download_update(url, " " + expected + "\n", "1.54.0", setup)),
              "SHA-256 mismatch — refusing update (expected " + expected + ", got " + got + ")");
  }
  EXPECT_TRUE(folder_entries().empty());
}

TEST_F(UpdateDownload, SignatureFailuresHaveTheirOwnTextAndLeaveNothing) {
  const std::string digest = sha256_hex(installer_bytes);
  const TestSigner other;
  struct Case {
    const char* name;
    CannedAnswer signature;
    std::string expected;
  };
  // In each case the installer itself is good and its digest matches, so the failure can come only
  // from the signature step. The oversized body has 100000 bytes, above the limit of 65536.
  const std::vector<Case> cases = {
      {"signature of other data",
       {200, signer.sign(bytes_of("other"), true), {}},
       "update signature check failed: the signature does not match the data"},
      {"signed by another key",
       {200, other.sign(bytes_of(installer_bytes), true), {}},
       "update signature check failed: the signature was made by key "},
      {"no signature on the server",
       {404, "Not found", {}},
       "update signature check failed: the signature could not be downloaded: HTTP 404 Not Found"},
      {"an HTML page instead",
       {200, "<html></html>", {}},
       "update signature check failed: the signature file is malformed: it does not begin with an untrusted comment"},
      {"far too large",
       {200, std::string(100000, 'a'), {}},
       "update signature check failed: the signature file is larger than a signature can be"},
  };
  for (const auto& c : cases) {
    server.answer("/downloads/Corvina-1.54.0.exe.minisig", c.signature);
    std::string got = error_of(download_update(url, digest, "1.54.0", setup));
    // Compares only the beginning, because the message about another key goes on after the text
    // given in the table.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.name << ": " << got;
    EXPECT_TRUE(folder_entries().empty()) << c.name;
  }
}

TEST_F(UpdateDownload, LegacySignaturesAndEmptyBodiesAreAccepted) {
  // Joins several edge cases in one download: no body at all, a signature of the older kind, an
  // empty version and an address with a fragment. The signature is still found at
  // "/empty.exe.minisig", since the fragment is dropped before the suffix is added.
  serve("/empty.exe", "", signer.sign({}, false));
  EXPECT_EQ(error_of(download_update("https://api.tamrik.no/empty.exe#frag", sha256_hex(""), "", setup)), "ok");
  EXPECT_EQ(read_all(folder / "Corvina-KVX-Update-.exe"), "");
  EXPECT_EQ(read_all(folder / "corvina-kvx-pending-update.json"),
            "{\"installer\":\"" + json_escaped((folder / "Corvina-KVX-Update-.exe").string()) + "\",\"version\":\"\"}");
}

// The digest "x" could never match, but the status is judged before it, so the messages speak of
// HTTP. A 304 is refused like any other status outside 200 to 299, and 599 has no phrase in the
// table.
TEST_F(UpdateDownload, HttpStatusFailures) {
  server.answer("/gone.exe", {404, "Not found", {}});
  server.answer("/cached.exe", {304, "", {}});
  server.answer("/odd.exe", {599, "odd", {}});
  EXPECT_EQ(error_of(download_update("https://tamrik.no/gone.exe", "x", "1.54.0", setup)),
            "download failed: HTTP 404 Not Found");
  EXPECT_EQ(error_of(download_update("https://tamrik.no/cached.exe", "x", "1.54.0", setup)),
            "download failed: HTTP 304 Not Modified");
  EXPECT_EQ(error_of(download_update("https://tamrik.no/odd.exe", "x", "1.54.0", setup)),
            "download failed: HTTP 599 <unknown status code>");
  EXPECT_TRUE(folder_entries().empty());
}

TEST_F(UpdateDownload, RedirectsAreFollowedOnlyWithinTheMakersHosts) {
  // The signature is looked for beside the address that was asked for, not beside the redirect's target.
  server.answer("/moved.exe", {302, "", "https://api.tamrik.no/downloads/Corvina-1.54.0.exe"});
  // Served under the requested name "/moved.exe", so the download would fail if the signature were
  // looked for beside the redirect's target.
  server.answer("/moved.exe.minisig", {200, signer.sign(bytes_of(installer_bytes), false), {}});
  EXPECT_EQ(error_of(download_update("https://www.tamrik.no/moved.exe", sha256_hex(installer_bytes), "1.54.0", setup)),
            "ok");
  // The first address is approved and only the redirect leads away, so this refusal comes from the
  // redirect rule and not from the check on the request. Version 1.54.1 keeps its file name apart
  // from the one stored above.
  server.answer("/away.exe", {302, "", "https://evil.example/downloads/Corvina-1.54.0.exe"});
  EXPECT_EQ(error_of(download_update("https://tamrik.no/away.exe", sha256_hex(installer_bytes), "1.54.1", setup)),
            "download failed: redirect to a refused address: https://evil.example/downloads/Corvina-1.54.0.exe");
  EXPECT_FALSE(fs::exists(folder / "Corvina-KVX-Update-1.54.1.exe"));
}

TEST_F(UpdateDownload, RefusedVersionsAndAddressesFetchNothing) {
  // Covers each forbidden punctuation character and some control characters up to 0x1f, the
  // highest one refused. The length given for the string with the zero byte keeps that byte in it.
  for (std::string version : std::vector<std::string>{"1/2", "..\\x", "1:0", "1*", "1?", "\"1\"", "<1", "1>", "1|2",
                                                      "1.0\n", std::string("1\0", 2), "\x1f"}) {
    EXPECT_EQ(error_of(download_update(url, "x", version, setup)),
              "Refusing update version '" + version + "': it holds a character that a file name may not hold");
  }
  // One address fails by its scheme, others by a foreign host or a numeric address, and the last
  // is no URL at all. They share one message, which repeats the address as given.
  for (std::string address :
       std::vector<std::string>{"http://tamrik.no/downloads/Corvina-1.54.0.exe", "https://evil.example/x.exe",
                                "https://api.openai.com/x.exe", "https://127.0.0.1/x.exe", "not a url"}) {
    EXPECT_EQ(error_of(download_update(address, "x", "1.54.0", setup)),
              "Refusing update download from unapproved address: " + address);
  }
  // An empty request list shows that the refusals came before any network traffic, not merely
  // before the files were stored.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(folder_entries().empty());
}

TEST_F(UpdateDownload, ALaterVersionReplacesTheMarkerAndKeepsTheEarlierInstaller) {
  const std::string marker_path = (folder / "corvina-kvx-pending-update.json").string();
  ASSERT_EQ(error_of(download_update(url, sha256_hex(installer_bytes), "1.54.0", setup)), "ok");
  const std::string first_marker = read_all(marker_path);
  // A failed download leaves the earlier marker as it was.
  EXPECT_NE(error_of(download_update(url, std::string(64, 'a'), "1.55.0", setup)), "ok");
  // The failed attempt was for 1.55.0 with a digest that cannot match, so it ended before the
  // marker was written.
  EXPECT_EQ(read_all(marker_path), first_marker);

  const std::string newer = "newer installer";
  // The same version as the failed attempt, now with a matching digest and signature.
  serve("/downloads/Corvina-1.55.0.exe", newer, signer.sign(bytes_of(newer), true));
  ASSERT_EQ(
      error_of(download_update("https://tamrik.no/downloads/Corvina-1.55.0.exe", sha256_hex(newer), "1.55.0", setup)),
      "ok");
  EXPECT_EQ(read_all(marker_path), "{\"installer\":\"" +
                                       json_escaped((folder / "Corvina-KVX-Update-1.55.0.exe").string()) +
                                       "\",\"version\":\"1.55.0\"}");
  // Installers carry their version in the name, so the new one does not overwrite the old. The
  // marker has one fixed name and is replaced.
  EXPECT_EQ(read_all(folder / "Corvina-KVX-Update-1.54.0.exe"), installer_bytes);
}

TEST(StatusText, ReasonPhrases) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  // 299 counts as a success for a download, yet it has no standard phrase: the table and the
  // success range are independent.
  EXPECT_EQ(status_with_reason(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace corvina::net
