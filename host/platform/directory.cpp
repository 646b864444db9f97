/*
 * Implements folder reading on descriptors plus a few path queries. A Directory owns an open
 * stream, and its lookups of entries are relative to that stream's descriptor, not to a path. Both
 * ways of opening a folder go through open_at, which differs only in the starting point and the
 * link flag.
 */
#include "directory.h"
#include "os_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace corvina::platform {
namespace {

Error os_error(int code) { return fail(os_error_text(code)); }

}  // namespace

Result<Directory> Directory::open_at(int parent_fd, const char* name_or_path, int extra_flags) {
  UniqueFd fd(::openat(parent_fd, name_or_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
  if (fd.get() < 0) return os_error(errno);
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return os_error(errno);
  // The stream now owns the descriptor and closes it; keeping it in `fd` as well would close it
  // twice.
  fd.release();
  return Directory(dir);
}

Result<Directory> Directory::open(const std::string& path) { return open_at(AT_FDCWD, path.c_str(), 0); }

Result<Directory> Directory::open_folder(const char* name) const { return open_at(fd(), name, O_NOFOLLOW); }

Result<UniqueFd> Directory::open_file(const char* name) const {
  // O_NONBLOCK lets a pipe open without a writer, and O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  UniqueFd file(::openat(fd(), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return os_error(errno);
  return file;
}

std::optional<struct stat> Directory::describe(const char* name) const {
  struct stat info;
  if (::fstatat(fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

bool Directory::next(DirectoryEntry& entry) {
  for (;;) {
    errno = 0;
    dirent* item = ::readdir(dir_.get());
    if (!item) return false;
    // Matches exactly "." and ".."; names such as ".git" or "..." are still reported.
    if (item->d_name[0] == '.' && (item->d_name[1] == '\0' || (item->d_name[1] == '.' && item->d_name[2] == '\0')))
      continue;
    entry.name = item->d_name;
    entry.type = item->d_type;
    if (entry.type == DT_UNKNOWN) {
      // Some file systems do not tell the kind in the listing.
      auto info = describe(item->d_name);
      // The entry may have been removed since it was listed.
      if (!info) continue;
      entry.type = IFTODT(info->st_mode);
    }
    return true;
  }
}

std::optional<std::string> read_link(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  // readlink cuts long targets silently and adds no terminator, so a completely filled buffer
  // counts as failure.
  if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  return target;
}

bool is_link(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Result<std::string> real_path(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return os_error(errno);
  return std::string(resolved.get());
}

std::optional<std::string> working_folder() {
  std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  if (!folder) return std::nullopt;
  return std::string(folder.get());
}

}  // namespace corvina::platform
