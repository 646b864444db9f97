#include "embedded_files.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// How many of the whole pages in [from, from + size) are in this process's memory (bit 63 of each
// page's entry in the page map).
size_t present_pages(const unsigned char* from, size_t size, size_t* whole = nullptr) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page;
  uintptr_t end = (reinterpret_cast<uintptr_t>(from) + size) / page;
  int fd = open("/proc/self/pagemap", O_RDONLY);
  size_t present = 0;
  for (uintptr_t p = first; p < end; ++p) {
    uint64_t entry = 0;
    if (pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry && (entry >> 63))
      ++present;
  }
  close(fd);
  if (whole) *whole = end > first ? end - first : 0;
  return present;
}

// The web files are read once, at start, and WebKit keeps what it was given: the compressed pages, of
// the file read and of its neighbours, must not stay in the program's memory after, yet a second
// read must still give the same bytes.
TEST(EmbeddedFiles, ReadingAFileDropsItsPagesAndReadsTheSameAgain) {
  const EmbeddedFiles& files = embedded_web_files();
  const EmbeddedFile* script = main_script(files);
  ASSERT_NE(script, nullptr);
  const unsigned char* bytes = files.compressed(*script).data();
  volatile unsigned char touched = 0;
  for (size_t i = 0; i < script->compressed_size; i += 512) touched = touched + bytes[i];
  size_t whole = 0;
  ASSERT_GT(present_pages(bytes, script->compressed_size, &whole), 0u);
  ASSERT_GT(whole, 4u);

  auto first = files.read(*script);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(present_pages(bytes, script->compressed_size), 0u) << "of " << whole << " pages";
  const auto all = files.files();
  const EmbeddedFile& last = all.back();
  const unsigned char* start = files.compressed(all.front()).data();
  EXPECT_EQ(present_pages(start, files.compressed(last).data() + last.compressed_size - start), 0u);
  auto again = files.read(*script);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);
}

// WebKit keeps a script's decoded source for as long as the page lives, as 16-bit text when a single
// character lies beyond Latin-1: the bundled scripts are ASCII, written with escapes. (The PDF reader's
// worker, .mjs, is copied as published; it runs in a worker of its own, only while a PDF is read.)
TEST(EmbeddedFiles, BundledScriptsAreAscii) {
  const EmbeddedFiles& files = embedded_web_files();
  size_t scripts = 0;
  for (const auto& f : files.files()) {
    if (!f.path.ends_with(".js")) continue;
    ++scripts;
    auto bytes = files.read(f);
    ASSERT_TRUE(bytes.ok()) << f.path;
    auto wide = std::find_if(bytes->begin(), bytes->end(), [](uint8_t b) { return b >= 0x80; });
    EXPECT_EQ(wide, bytes->end()) << f.path << " has a byte beyond ASCII at " << (wide - bytes->begin());
  }
  EXPECT_GT(scripts, 10u);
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
