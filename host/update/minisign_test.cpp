/*
 * Runs verify_minisign and verify_minisign_file against fixed signatures from the minisign tool
 * and against signatures made on the spot with throw-away keys. error_of flattens each result to a
 * string, so success ("ok") and the failure text are compared in the same way. Many of the broken
 * inputs start from one good signature text of four lines, in which line_of and replace_line read
 * or swap a single line, so that a case gets as far as the check it is about. The last test writes
 * a temporary file and expects the file form to agree with the in-memory form.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../config/app_config.h"
#include "../testing/minisign_test_signer.h"

namespace corvina::net {
namespace {

using testing::bytes_of;
using testing::TestSigner;

// Made once with the minisign tool itself (`minisign -S` and `minisign -S -l`), so the
// verifier is checked against the real formats and not only against our own signer.
constexpr std::string_view kToolData = "Corvina update fixture\n";
constexpr std::string_view kToolPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjRDQkVDNDIwMDQ3RkM3MQpSV1J4L0VjQVF1ekw5Q2M0VEw2NHBHUHhsYVl5"
    "cDdoRVJHc3A1ZFc5Si91M0owVWZTT2FVUFkzcAo=";
constexpr std::string_view kToolPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RURx/EcAQuzL9GqPWbpGVvTnWIEWZqfU+gJxponnbVPWTWPf0PqmnaFA+6lv4NTmY8VSXYYae0CqN+VwfrBsDrVgX3jNUkCQvgo=\n"
    "trusted comment: timestamp:1700000000 file:data.bin hashed\n"
    "ZDs0niOSnDECgJcv6v2YYD+qgfmWATtqTPXA5WT30glTzB6hWzyhbk7jvDgp4ljwCdz4TGG1qIZL3/0SXqnECg==\n";
constexpr std::string_view kToolLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWRx/EcAQuzL9HxkqGLjZWK/BXlmcP2kxBp3fjyab8pMXS6kBWLsZZ6iLuGNRwLiKMWlEo2L+rf65fRCHYPnY+4c+hUbxpnbEw8=\n"
    "trusted comment: timestamp:1700000000 file:data.bin\n"
    "3iPMQLOTm+XfmmT6b+pV2qDXKRBp03s/SXqrBZ/o6whhQQLX8ivuAwVKu6+owonaIklC/ZN0JsqfV1l5aUuNCQ==\n";

std::string error_of(const Result<void>& r) { return r.ok() ? "ok" : r.error().message; }

TEST(Minisign, SignaturesMadeByTheMinisignTool) {
  for (auto sig : {kToolPrehashed, kToolLegacy}) {
    EXPECT_EQ(error_of(verify_minisign(bytes_of(kToolData), sig, kToolPublicKey)), "ok");
    // The same text without its final line break: one missing byte must break both the prehashed
    // and the legacy form.
    EXPECT_EQ(error_of(verify_minisign(bytes_of("Corvina update fixture"), sig, kToolPublicKey)),
              "the signature does not match the data");
  }
}

// The fixture was signed with another key than the configured one, so the check must stop at the
// key ids. Getting that message, and not the one about a malformed public key, shows that the
// configured text parses. Changing kUpdatePublicKey changes the second id expected here.
TEST(Minisign, TheConfiguredUpdateKeyParsesAndNamesItsId) {
  EXPECT_EQ(error_of(verify_minisign(bytes_of(kToolData), kToolPrehashed, config::kUpdatePublicKey)),
            "the signature was made by key F4CBEC420047FC71, not by the update key 19FDE48DF345EE96");
}

// Lines count from 0, so index 1 is the signature line and index 3 the comment signature. The line
// break stays outside the replaced range. The line must exist: past the last break, find gives
// npos, and npos + 1 wraps to 0, which is the first line again.
std::string replace_line(std::string text, size_t index, std::string_view line) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  size_t end = text.find('\n', start);
  return text.replace(start, end - start, line);
}

// Counts lines as replace_line does and leaves the line break out, so a result can be passed
// straight to it.
std::string line_of(const std::string& text, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(Minisign, CasesWithThrowAwayKeys) {
  const TestSigner signer;
  const TestSigner other;
  const std::string data = "installer bytes \x00\x01\xff";
  const std::string good_ph = signer.sign(bytes_of(data), true);
  const std::string good_legacy = signer.sign(bytes_of(data), false);
  const std::string malformed = "the signature file is malformed: ";

  struct Case {
    const char* name;
    std::string data;
    std::string sig;
    std::string key;
    std::string expected;
  };
  // The same key under the signer's id: only the signature check itself can tell them apart.
  TestSigner impostor = other;
  // With its own id the impostor's key would be turned away at the id comparison, and the
  // signature would not be tried at all.
  impostor.key_id = signer.key_id;
  // Changes only the second algorithm byte ('D' prehashed, 'd' legacy) and keeps the key id and
  // signature bytes. A prehashed signature marked 'd' is therefore checked against the data itself
  // instead of its digest, and fails.
  auto flip_sig_alg = [&](const std::string& sig, char second) {
    std::string line = line_of(sig, 1);
    // 2 algorithm bytes + 8 key id bytes + 64 Ed25519 signature bytes = 74.
    std::vector<uint8_t> raw(74);
    size_t len = 0;
    sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &len, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    raw[1] = static_cast<uint8_t>(second);
    return replace_line(sig, 1, testing::to_base64(raw));
  };
  // A '\r' left at the end of the trusted comment would count as part of the signed text and break
  // its signature, so this form must be handled before checking.
  std::string crlf;
  for (char c : good_ph) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  // The row with the legacy comment signature uses the right key and still fails: in minisign that
  // signature covers the data signature as well as the comment, so it cannot be moved to another
  // one. In the row cut after the trusted comment, rfind starts at size - 2 to skip the final line
  // break, finds the one before the fourth line, and leaves three lines.
  const std::vector<Case> cases = {
      {"prehashed", data, good_ph, signer.public_key_base64(), "ok"},
      {"legacy", data, good_legacy, signer.public_key_base64(), "ok"},
      {"empty data", "", signer.sign({}, true), signer.public_key_base64(), "ok"},
      {"CRLF line ends", data, crlf, signer.public_key_base64(), "ok"},
      {"no final line break", data, good_ph.substr(0, good_ph.size() - 1), signer.public_key_base64(), "ok"},
      {"key text with surrounding white space", data, good_ph, " " + signer.public_key_base64() + "\n", "ok"},
      {"data changed", data + "x", good_ph, signer.public_key_base64(), "the signature does not match the data"},
      {"legacy, data changed", data.substr(1), good_legacy, signer.public_key_base64(),
       "the signature does not match the data"},
      {"prehashed marked as legacy", data, flip_sig_alg(good_ph, 'd'), signer.public_key_base64(),
       "the signature does not match the data"},
      {"another key under the same id", data, good_ph, impostor.public_key_base64(),
       "the signature does not match the data"},
      {"trusted comment changed", data,
       replace_line(good_ph, 2, "trusted comment: timestamp:1700000000\tfile:other.exe"), signer.public_key_base64(),
       "the signature of the trusted comment does not match"},
      {"comment signature of another signature", data, replace_line(good_ph, 3, line_of(good_legacy, 3)),
       signer.public_key_base64(), "the signature of the trusted comment does not match"},
      {"unknown algorithm", data, flip_sig_alg(good_ph, 'X'), signer.public_key_base64(),
       "the signature uses an unsupported algorithm"},
      {"empty signature", data, "", signer.public_key_base64(),
       malformed + "it does not begin with an untrusted comment"},
      {"an HTML page", data, "<html>Not found</html>", signer.public_key_base64(),
       malformed + "it does not begin with an untrusted comment"},
      {"signature line not Base64", data, replace_line(good_ph, 1, "RUR*"), signer.public_key_base64(),
       malformed + "the second line is not a Base64 signature"},
      {"signature line one byte short", data, replace_line(good_ph, 1, line_of(good_ph, 1).substr(0, 96) + "=="),
       signer.public_key_base64(), malformed + "the second line is not a Base64 signature"},
      {"trusted comment missing", data, replace_line(good_ph, 2, "comment: x"), signer.public_key_base64(),
       malformed + "the third line is not a trusted comment"},
      {"cut after the trusted comment", data, good_ph.substr(0, good_ph.rfind('\n', good_ph.size() - 2)),
       signer.public_key_base64(), malformed + "the fourth line is not a Base64 comment signature"},
      {"a fifth line", data, good_ph + "extra\n", signer.public_key_base64(),
       malformed + "it holds more than four lines"},
      {"signed by another key", data, other.sign(bytes_of(data), true), signer.public_key_base64(), "wrong key"},
      {"public key not Base64", data, good_ph, "not base64!", "the update public key is not a minisign public key"},
      {"public key given as its bare key line", data, good_ph, line_of(signer.sign(bytes_of(data), true), 1),
       "the update public key is not a minisign public key"},
  };
  for (const auto& c : cases) {
    std::string expected = c.expected;
    // The full message goes on with two key ids that the table cannot know beforehand, so only its
    // fixed beginning is expected.
    if (expected == "wrong key") expected = "the signature was made by key ";
    std::string got = error_of(verify_minisign(bytes_of(c.data), c.sig, c.key));
    // Compares as many characters as are expected; a shorter message fails, a longer one with the
    // same beginning passes.
    EXPECT_EQ(got.substr(0, expected.size()), expected) << c.name << ": " << got;
  }
}

TEST(Minisign, FileFormMatchesTheInMemoryForm) {
  const TestSigner signer;
  std::string big(300000, '\0');
  // The bytes run 7, 38, 69 and so on, and since 31 is odd they take all 256 values before
  // repeating. Zero bytes and line breaks are among them, so reading the file as text would show
  // up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  auto path = std::filesystem::temp_directory_path() / ("minisign-test-" + std::to_string(getpid()));
  // The unnamed stream closes at the end of this statement, so the content is on disk before the
  // verifier opens the file.
  std::ofstream(path, std::ios::binary) << big;
  for (bool prehashed : {true, false}) {
    EXPECT_EQ(error_of(verify_minisign_file(path, signer.sign(bytes_of(big), prehashed), signer.public_key_base64())),
              "ok");
    // A genuine signature by the right key, but of content that lacks the first byte, so only the
    // comparison with the file's data can fail.
    EXPECT_EQ(error_of(verify_minisign_file(path, signer.sign(bytes_of(big.substr(1)), prehashed),
                                            signer.public_key_base64())),
              "the signature does not match the data");
  }
  std::filesystem::remove(path);
  EXPECT_NE(error_of(verify_minisign_file(path, signer.sign(bytes_of(big), true), signer.public_key_base64())), "ok");
}

}  // namespace
}  // namespace corvina::net
