#include "staged_file.h"
#include "os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvina::platform {
namespace {

Error os_error(int code) { return fail(os_error_text(code)); }

}  // namespace

Result<StagedFile> StagedFile::create(const std::filesystem::path& folder) {
  std::string pattern = (folder / ".staged-XXXXXX").string();
  // mkstemp creates the file with O_EXCL and mode 0600.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return StagedFile(fd, pattern);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      committed_(std::exchange(other.committed_, true)) {}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
}

Result<void> StagedFile::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return fail("the file is already closed");
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

Result<void> StagedFile::commit(const std::filesystem::path& target, unsigned mode) {
  if (fd_ < 0) return fail("the file is already closed");
  if (::fsync(fd_) != 0 || ::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return os_error(errno);
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return os_error(errno);
  if (::rename(path_.c_str(), target.c_str()) != 0) return os_error(errno);
  committed_ = true;
  // The rename itself becomes durable with the folder's entry list.
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Result<void> write_file_replacing(const std::filesystem::path& target, std::span<const uint8_t> bytes, unsigned mode) {
  StagedFile file = TRY(StagedFile::create(target.parent_path()));
  TRY_VOID(file.write(bytes));
  return file.commit(target, mode);
}

}  // namespace corvina::platform
