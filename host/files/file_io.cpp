/*
 * Carries out the file operations behind the commands, turning failed system calls into Result
 * errors built from errno. Both replace_file and copy_file hand a body callback to replace_with,
 * which picks between a staged replacement renamed into place and a direct write. A path goes
 * through system_path before it reaches the kernel, and TRY and TRY_VOID leave a function at its
 * first failure.
 */
#include "file_io.h"

#include "../platform/directory.h"
#include "../platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvina::files {
namespace {

constexpr std::size_t kCopyChunkBytes = 1 << 20;

using platform::WriteBody;

// Truncates and writes in place; used only where nothing could be lost by it (no file there yet
// behind a dangling link) or where a rename cannot stand in (a device, a pipe, a folder: the
// system then reports why).
Result<void> write_in_place(const std::string& path, const WriteBody& body) {
  // O_NONBLOCK makes a pipe without a reader fail at once instead of waiting for one, and O_NOCTTY
  // keeps a terminal device from becoming the controlling terminal.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (fd.get() < 0) return os_error(errno);
  TRY_VOID(body(fd.get()));
  // Some file systems report a failed write only at close, so its result counts; release() first
  // gives up ownership so the descriptor is not closed twice.
  if (close(fd.release()) != 0) return os_error(errno);
  return {};
}

Result<void> replace_with(std::string_view path, const WriteBody& body, std::optional<mode_t> mode_from) {
  std::string target = TRY(system_path(path));
  struct stat info;
  // The link is resolved before anything else because a rename onto the link's own name would
  // replace the link and leave its target unchanged.
  if (platform::is_link(target)) {
    auto real = platform::real_path(target);
    if (!real) return write_in_place(target, body);
    target = std::move(*real);
  }
  if (target.empty() || target.back() == '/') return write_in_place(target, body);
  bool exists = stat(target.c_str(), &info) == 0;
  // errno still belongs to the stat above. ENOENT means a new file can be staged; for other errors
  // the open in write_in_place produces the message.
  if (!exists && errno != ENOENT) return write_in_place(target, body);
  if (exists && !S_ISREG(info.st_mode)) return write_in_place(target, body);
  // A rename would replace even a file that may not be written; refuse it as opening it would.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return os_error(errno);

  platform::ReplaceOptions options;
  if (exists) options.owner = platform::ReplaceOptions::Owner{info.st_uid, info.st_gid};
  // The mask drops the file-type bits: 0100644 becomes 0644. A new file without mode_from leaves
  // the mode unset.
  if (mode_from || exists) options.mode = (mode_from ? *mode_from : info.st_mode) & 07777;
  return platform::replace_file(target, body, options);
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
  // Testing the seconds is enough, since nanoseconds count forward: half a second before 1970 is
  // -1 s plus 500,000,000 ns.
  if (time.tv_sec < 0) return Json(nullptr);
  return Json("@" + std::to_string(time.tv_sec));
}

Result<std::string> read_whole_file(std::string_view path, std::optional<uint64_t> max_bytes) {
  std::string native = TRY(system_path(path));
  return platform::read_file(native, max_bytes);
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
  // The type is read from the open descriptor, so the file judged here is the very one copied
  // below.
  if (fstat(in.get(), &from) != 0) return os_error(errno);
  if (S_ISDIR(from.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(from.st_mode)) return os_error(EINVAL);

  // Opening the destination for writing would empty the very file about to be read.
  struct stat to;
  // Device and inode together identify a file, so a hard link or another spelling of the source
  // also matches. If stat fails, the copy goes ahead.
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
      // Counts bytes really copied, which differs from from.st_size when the source changes during
      // the copy.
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

// Repeated slashes count as one: "/a//b/" is trimmed to "/a//b" and yields "/a", while "/a" yields
// "/".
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

// Tries the deepest folder first and climbs only on ENOENT. For a missing "a/b" it creates "a"
// through the recursion, then retries "a/b"; a bare name has the parent "", which ends the climb
// successfully.
Result<void> make_dirs(std::string_view path) {
  if (path.empty()) return {};
  std::string native = TRY(system_path(path));
  auto is_folder = [&] {
    struct stat info;
    return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  if (mkdir(native.c_str(), 0777) == 0) return {};
  // Saved because the stat inside is_folder may overwrite errno.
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
