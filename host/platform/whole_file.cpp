/*
 * Reads whole files into strings through one growing loop, which read_file starts with a size hint
 * from fstat. A bounded read takes one byte more than the bound, and read_whole_file uses that
 * byte to tell a file that is too long from one that just fits.
 */
#include "whole_file.h"
#include "os_error.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace corvina::platform {

namespace {

// Files that report no size (those of /proc among them) may still have contents.
constexpr std::size_t kSmallestStartBytes = 64 * 1024;

}  // namespace

Result<void> read_to_end(int fd, std::string& out, std::optional<uint64_t> max_bytes, std::size_t start_bytes) {
  const std::size_t cap = max_bytes ? static_cast<std::size_t>(*max_bytes) + 1 : SIZE_MAX;
  // At least one byte, since doubling a size of zero would never make room.
  out.resize(std::min(cap, std::max<std::size_t>(start_bytes, 1)));
  std::size_t length = 0;
  while (length < cap) {
    if (length == out.size()) out.resize(std::min(cap, out.size() * 2));
    ssize_t n = ::read(fd, out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  out.resize(length);
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path, std::optional<uint64_t> max_bytes) {
  // O_NONBLOCK lets a pipe without a writer open at once.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return fail(os_error_text(errno));
  struct stat info;
  std::size_t expected = ::fstat(fd.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  std::string out;
  // The extra byte leaves room for the read that finds the end, so a file of 100,000 bytes needs
  // no second allocation.
  TRY_VOID(read_to_end(fd.get(), out, max_bytes, std::max(expected + 1, kSmallestStartBytes)));
  return out;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& file, std::optional<uint64_t> max_bytes) {
  auto text = read_file(file, max_bytes);
  if (!text || (max_bytes && text->size() > *max_bytes)) return std::nullopt;
  return std::move(*text);
}

}  // namespace corvina::platform
