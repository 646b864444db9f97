#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace corvina::files {
namespace {

constexpr std::size_t kCopyChunkBytes = 1 << 20;

using WriteBody = std::function<Result<void>(int fd)>;

// Where a write through `path` lands: the folder part of a path.
std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string random_suffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t value = generator();
  std::string out(12, '0');
  for (char& c : out) {
    c = kHex[value & 0xF];
    value >>= 4;
  }
  return out;
}

// Truncates and writes in place; used only where nothing could be lost by it (no file there yet
// behind a dangling link) or where a rename cannot stand in (a device, a pipe, a folder: the
// system then reports why).
Result<void> write_in_place(const std::string& path, const WriteBody& body) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (fd.get() < 0) return os_error(errno);
  TRY_VOID(body(fd.get()));
  if (close(fd.release()) != 0) return os_error(errno);
  return {};
}

void sync_folder(const std::string& folder) {
  UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) fsync(fd.get());  // best effort: the rename itself has already happened
}

Result<void> replace_with(std::string_view path, const WriteBody& body, std::optional<mode_t> mode_from) {
  std::string target = TRY(system_path(path));
  struct stat info;
  if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(target.c_str(), nullptr), &std::free);
    if (!real) return write_in_place(target, body);
    target = real.get();
  }
  if (target.empty() || target.back() == '/') return write_in_place(target, body);
  bool exists = stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return write_in_place(target, body);
  if (exists && !S_ISREG(info.st_mode)) return write_in_place(target, body);
  // A rename would replace even a file that may not be written; refuse it as opening it would.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return os_error(errno);

  std::string folder = folder_of(target);
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; fd.get() < 0; ++attempt) {
    temp = folder + "/.corvina-" + random_suffix() + ".tmp";
    fd = UniqueFd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0 && (errno != EEXIST || attempt > 16)) return os_error(errno);
  }
  auto abandon = [&](int code) {
    fd = UniqueFd();
    unlink(temp.c_str());
    return os_error(code);
  };
  if (exists && fchown(fd.get(), info.st_uid, info.st_gid) != 0 && errno != EPERM) return abandon(errno);
  if (mode_from || exists) {
    mode_t mode = (mode_from ? *mode_from : info.st_mode) & 07777;
    if (fchmod(fd.get(), mode) != 0) return abandon(errno);
  }
  if (auto written = body(fd.get()); !written) {
    fd = UniqueFd();
    unlink(temp.c_str());
    return written.take_error();
  }
  if (fsync(fd.get()) != 0) return abandon(errno);
  if (close(fd.release()) != 0) return abandon(errno);
  if (rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);
  sync_folder(folder);
  return {};
}

}  // namespace

Error os_error(int code) { return fail(os_error_text(code)); }

Result<std::string> system_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  return std::string(path);
}

Result<struct stat> stat_path(std::string_view path, Links links) {
  std::string native = TRY(system_path(path));
  struct stat info;
  int rc = links == Links::kFollow ? stat(native.c_str(), &info) : lstat(native.c_str(), &info);
  if (rc != 0) return os_error(errno);
  return info;
}

Json modified_value(const struct timespec& time) {
  if (time.tv_sec < 0) return Json(nullptr);
  return Json("@" + std::to_string(time.tv_sec));
}

Result<std::string> read_whole_file(std::string_view path, std::optional<uint64_t> max_bytes) {
  std::string native = TRY(system_path(path));
  // Non-blocking, so a pipe without a writer reads as empty instead of stalling the window.
  UniqueFd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return os_error(errno);
  struct stat info;
  std::size_t expected = fstat(fd.get(), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  std::size_t cap = max_bytes ? static_cast<std::size_t>(*max_bytes) + 1 : SIZE_MAX;
  std::string out;
  out.resize(std::min(cap, std::max<std::size_t>(expected + 1, 64 * 1024)));
  std::size_t length = 0;
  while (length < cap) {
    if (length == out.size()) out.resize(std::min(cap, out.size() * 2));
    ssize_t n = read(fd.get(), out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  out.resize(length);
  return out;
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> replace_file(std::string_view path, std::string_view bytes, std::optional<mode_t> mode_from) {
  return replace_with(
      path, [&](int fd) { return write_all(fd, bytes); }, mode_from);
}

Result<uint64_t> copy_file(std::string_view src, std::string_view dst) {
  std::string source = TRY(system_path(src));
  std::string destination = TRY(system_path(dst));
  UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.get() < 0) return os_error(errno);
  struct stat from;
  if (fstat(in.get(), &from) != 0) return os_error(errno);
  if (S_ISDIR(from.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(from.st_mode)) return os_error(EINVAL);

  // Opening the destination for writing would empty the very file about to be read.
  struct stat to;
  if (stat(destination.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
    return static_cast<uint64_t>(from.st_size);

  uint64_t copied = 0;
  auto body = [&](int out) -> Result<void> {
    std::string chunk(kCopyChunkBytes, '\0');
    for (;;) {
      ssize_t n = read(in.get(), chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error(errno);
      }
      if (n == 0) return {};
      TRY_VOID(write_all(out, std::string_view(chunk.data(), static_cast<std::size_t>(n))));
      copied += static_cast<uint64_t>(n);
    }
  };
  TRY_VOID(replace_with(destination, body, from.st_mode));
  return copied;
}

Result<UniqueFd> open_for_append(std::string_view path) {
  std::string native = TRY(system_path(path));
  UniqueFd fd(open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (fd.get() < 0) return os_error(errno);
  return fd;
}

std::optional<std::string> parent_of(std::string_view path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return std::nullopt;  // empty, or the root
  std::string_view trimmed = path.substr(0, end + 1);
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::size_t parent_end = trimmed.find_last_not_of('/', slash);
  if (parent_end == std::string_view::npos) return std::string("/");
  return std::string(trimmed.substr(0, parent_end + 1));
}

Result<void> make_dirs(std::string_view path) {
  if (path.empty()) return {};
  std::string native = TRY(system_path(path));
  auto is_folder = [&] {
    struct stat info;
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  if (mkdir(native.c_str(), 0777) == 0) return {};
  int code = errno;
  if (code != ENOENT) {
    if (is_folder()) return {};
    return os_error(code);
  }
  auto parent = parent_of(path);
  if (!parent) return os_error(code);
  TRY_VOID(make_dirs(*parent));
  if (mkdir(native.c_str(), 0777) == 0 || is_folder()) return {};
  return os_error(errno);
}

}  // namespace corvina::files
