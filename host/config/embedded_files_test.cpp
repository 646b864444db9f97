#include "embedded_files.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <set>

namespace corvina::config {
namespace {

std::string sha256_base64(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char out[64];
  int n = EVP_EncodeBlock(out, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(out), n);
}

const EmbeddedFile* main_script(const EmbeddedFiles& files) {
  for (const auto& f : files.files())
    if (f.path.starts_with("/assets/index-") && f.path.ends_with(".js")) return &f;
  return nullptr;
}

TEST(EmbeddedFiles, EveryKeyIsFoundAndDecompresses) {
  const EmbeddedFiles& files = embedded_web_files();
  ASSERT_FALSE(files.files().empty());
  for (const auto& f : files.files()) {
    EXPECT_EQ(files.find(f.path), &f) << f.path;
    auto bytes = files.read(f);
    ASSERT_TRUE(bytes.ok()) << f.path;
    EXPECT_EQ(bytes->size(), f.size);
  }
  EXPECT_EQ(files.find("/nope.js"), nullptr);
  EXPECT_EQ(files.find("index.html"), nullptr);  // keys carry their leading "/"
}

TEST(EmbeddedFiles, RequestPathsResolveAsTheSchemeAnswers) {
  const EmbeddedFiles& files = embedded_web_files();
  const EmbeddedFile* script = main_script(files);
  ASSERT_NE(script, nullptr);
  std::string script_path(script->path);
  struct Case {
    std::string request;
    std::string served;
  };
  const std::vector<Case> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/quickchat", "/index.html"},
      {"/chat/", "/index.html"},
      {"/favicon.ico", "/index.html"},
      {"/assets/missing-AAAAAAAA.js", "/index.html"},
      {script_path, script_path},
      {script_path + "/", script_path},
  };
  for (const auto& c : cases) {
    const EmbeddedFile* f = files.resolve(c.request);
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_EQ(f->path, c.served) << c.request;
  }
  EXPECT_EQ(percent_decode("/a%20b%zz%4"), "/a b%zz%4");
}

TEST(EmbeddedFiles, ContentTypesAndScriptHashes) {
  const EmbeddedFiles& files = embedded_web_files();
  std::set<std::string> expected_hashes;
  for (const auto& f : files.files()) {
    if (f.path.ends_with(".js") || f.path.ends_with(".mjs")) {
      EXPECT_EQ(f.content_type, "text/javascript") << f.path;
      expected_hashes.insert("'sha256-" + sha256_base64(*files.read(f)) + "'");
    }
    if (f.path.ends_with(".css")) {
      EXPECT_EQ(f.content_type, "text/css");
    } else if (f.path.ends_with(".html")) {
      EXPECT_EQ(f.content_type, "text/html");
    } else if (f.path.ends_with(".woff2")) {
      EXPECT_EQ(f.content_type, "font/woff2");
    }
  }
  std::set<std::string> hashes(files.script_hashes().begin(), files.script_hashes().end());
  EXPECT_EQ(hashes, expected_hashes);
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u);
  auto policy = files.policy_hashes("/index.html");
  EXPECT_EQ(policy.size(), hashes.size());
}

}  // namespace
}  // namespace corvina::config
