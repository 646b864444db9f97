// The web UI's files, stored Brotli-compressed in the program, and the lookup the custom scheme uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../base/percent.h"
#include "../base/result.h"

namespace corvina::config {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-DmaNenJ_.js"
  size_t offset;          // into the compressed blob
  size_t compressed_size;
  size_t size;
  std::string_view content_type;
};

struct EmbeddedPageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct EmbeddedTable {
  const unsigned char* blob;
  size_t blob_size = 0;
  // The blob is a read-only mapping of the program file on pages of its own: its pages are dropped
  // from the process after each read, and the system maps them again from the file when asked again.
  // Never set for a blob in writable or heap memory, whose dropped pages would read back as zeroes.
  bool drop_read_pages = false;
  std::span<const EmbeddedFile> files;
  const uint32_t* seeds;
  size_t seed_count;
  const int32_t* slots;
  size_t slot_count;
  std::span<const std::string_view> script_hashes;
  std::span<const EmbeddedPageHashes> pages;
};

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(EmbeddedTable table) : table_(table) {}

  // Any thread. The entry stored under exactly `key`, or null.
  const EmbeddedFile* find(std::string_view key) const;

  // Any thread. The file that answers a request for `request_path`: trailing "/" removed,
  // percent-decoded, then the path, path.html, path/index.html and index.html in turn.
  const EmbeddedFile* resolve(std::string_view request_path) const;

  // Any thread. The uncompressed bytes of `file`.
  Result<std::vector<uint8_t>> read(const EmbeddedFile& file) const;

  // The compressed bytes of `file`, as the program holds them.
  std::span<const unsigned char> compressed(const EmbeddedFile& file) const {
    return {table_.blob + file.offset, file.compressed_size};
  }

  // The sources to add to a served page's script-src: every script hash, then the page's own.
  std::vector<std::string> policy_hashes(std::string_view page) const;

  std::span<const EmbeddedFile> files() const { return table_.files; }
  std::span<const std::string_view> script_hashes() const { return table_.script_hashes; }

 private:
  EmbeddedTable table_;
};

// The table generated from the web UI's build output.
const EmbeddedFiles& embedded_web_files();

uint32_t embedded_path_hash(uint32_t seed, std::string_view key);
using corvina::percent_decode;

}  // namespace corvina::config
