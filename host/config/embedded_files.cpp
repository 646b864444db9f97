/*
 * Finds embedded web files through a two-level hash table and unpacks them on request. resolve
 * turns a request path into candidate keys and tries each with find; read then decompresses the
 * entry found and may release the blob's memory pages. The lookups and policy_hashes only read the
 * table.
 */
#include "embedded_files.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace corvina::config {

// 32-bit FNV-1a over the seed's four bytes, lowest first, then the key. The generated seeds and
// slots depend on this exact result, so the two must change together.
uint32_t embedded_path_hash(uint32_t seed, std::string_view key) {
  uint32_t h = 0x811c9dc5u;
  auto mix = [&](uint8_t byte) { h = (h ^ byte) * 0x01000193u; };
  for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(seed >> (8 * i)));
  for (char c : key) mix(static_cast<uint8_t>(c));
  return h;
}

const EmbeddedFile* EmbeddedFiles::find(std::string_view key) const {
  // Guards the two remainders below against division by zero.
  if (table_.seed_count == 0 || table_.slot_count == 0) return nullptr;
  // The first hash, with seed 0, picks the seed for the second, which picks the slot.
  uint32_t seed = table_.seeds[embedded_path_hash(0, key) % table_.seed_count];
  int32_t index = table_.slots[embedded_path_hash(seed, key) % table_.slot_count];
  if (index < 0) return nullptr;
  const EmbeddedFile& file = table_.files[static_cast<size_t>(index)];
  // An unknown key also lands on some slot, so the stored path has to be compared.
  return file.path == key ? &file : nullptr;
}

const EmbeddedFile* EmbeddedFiles::resolve(std::string_view request_path) const {
  std::string_view trimmed = request_path;
  // Removes one slash at most: "/chat/" becomes "/chat", and "/" becomes empty and so index.html.
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // The last candidate answers unknown paths with the start page, so null comes back only when the
  // table has no "/index.html".
  for (const std::string& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedFile* file = find(candidate)) return file;
  }
  return nullptr;
}

namespace {

// Drops this process's pages of the blob's whole pages: the web files are read once, at start, and
// WebKit keeps what it was given. The whole blob, since the system maps the neighbours of a page it
// reads in with it.
void drop_pages(const unsigned char* blob, size_t size) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds the start up and the end down, so pages shared with other data stay. With 4096-byte
  // pages, a blob from 4100 to 14100 drops only 8192 to 12288.
  uintptr_t low = (reinterpret_cast<uintptr_t>(blob) + page - 1) / page * page;
  uintptr_t high = (reinterpret_cast<uintptr_t>(blob) + size) / page * page;
  if (low < high) madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
}

}  // namespace

Result<std::vector<uint8_t>> EmbeddedFiles::read(const EmbeddedFile& file) const {
  std::vector<uint8_t> out(file.size);
  size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(file.compressed_size, table_.blob + file.offset, &decoded, out.data());
  if (table_.drop_read_pages) drop_pages(table_.blob, table_.blob_size);
  // A stream that decodes to fewer bytes than the table states is also an error.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size)
    return fail("embedded file " + std::string(file.path) + " does not decompress");
  return out;
}

std::vector<std::string> EmbeddedFiles::policy_hashes(std::string_view page) const {
  std::vector<std::string> out(table_.script_hashes.begin(), table_.script_hashes.end());
  for (const auto& entry : table_.pages)
    if (entry.page == page) out.insert(out.end(), entry.hashes.begin(), entry.hashes.end());
  return out;
}

}  // namespace corvina::config
