/*
 * Replaces files atomically by writing to a randomly named hidden file and renaming it over the
 * target. replace_file drives the sequence: create beside the target, set owner and mode, let the
 * body write, then commit. Until the commit succeeds, each early return destroys the staged file,
 * which unlinks the temporary name. The open descriptor and the committed flag carry that state
 * between the steps.
 */
#include "staged_file.h"
#include "os_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace corvina::platform {
namespace {

Error os_error(int code) { return fail(os_error_text(code)); }

std::string random_suffix() {
  // One generator per thread, so concurrent callers need no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t value = generator();
  std::string out(12, '0');
  // Takes the low 48 bits, lowest digit first: 0x1A3 gives "3a1000000000".
  for (char& c : out) {
    c = kHex[value & 0xF];
    value >>= 4;
  }
  return out;
}

// A bare file name lands in the working folder.
std::filesystem::path folder_of(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

Result<StagedFile> StagedFile::create(const std::filesystem::path& folder, unsigned create_mode) {
  constexpr int kAttempts = 17;
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path path = folder / (".corvina-" + random_suffix() + ".tmp");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(create_mode)));
    if (fd.get() >= 0) return StagedFile(std::move(fd), folder, std::move(path));
    // Only a name collision is worth another try, with a new suffix; other errors end at once, and
    // the 17th collision is reported as EEXIST.
    if (errno != EEXIST || attempt + 1 >= kAttempts) return os_error(errno);
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      committed_(std::exchange(other.committed_, true)) {}

StagedFile::~StagedFile() {
  // Closes the descriptor before the name is removed.
  fd_ = UniqueFd();
  if (!committed_) ::unlink(path_.c_str());
}

Result<void> StagedFile::write(std::span<const uint8_t> bytes) {
  return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<void> StagedFile::write(std::string_view bytes) {
  if (fd_.get() < 0) return fail("the file is already closed");
  return write_all(fd_.get(), bytes);
}

Result<void> StagedFile::set_mode(unsigned mode) {
  if (::fchmod(fd_.get(), static_cast<mode_t>(mode)) != 0) return os_error(errno);
  return {};
}

Result<void> StagedFile::take_owner(uid_t uid, gid_t gid) {
  // EPERM counts as success, so an unprivileged caller can still replace the file.
  if (::fchown(fd_.get(), uid, gid) != 0 && errno != EPERM) return os_error(errno);
  return {};
}

Result<void> StagedFile::commit(const std::filesystem::path& target) {
  if (fd_.get() < 0) return fail("the file is already closed");
  // The data must be on disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (::fsync(fd_.get()) != 0) return os_error(errno);
  // release() empties fd_ first, so the destructor does not close the same number again. If the
  // close or rename fails, committed_ is still false and the temporary file is removed.
  if (::close(fd_.release()) != 0) return os_error(errno);
  if (::rename(path_.c_str(), target.c_str()) != 0) return os_error(errno);
  committed_ = true;
  // The rename itself becomes durable with the folder's entry list; best effort, since the rename
  // has already happened.
  UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

Result<void> replace_file(const std::filesystem::path& target, const WriteBody& body, const ReplaceOptions& options) {
  StagedFile file = TRY(StagedFile::create(folder_of(target), 0666));
  // The owner comes before the mode because a change of owner can clear the set-user-ID and
  // set-group-ID bits.
  if (options.owner) TRY_VOID(file.take_owner(options.owner->uid, options.owner->gid));
  if (options.mode) TRY_VOID(file.set_mode(*options.mode));
  TRY_VOID(body(file.fd()));
  return file.commit(target);
}

Result<void> write_file_replacing(const std::filesystem::path& target, std::span<const uint8_t> bytes, unsigned mode) {
  auto body = [&](int fd) {
    return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  return replace_file(target, body, {.mode = mode});
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace corvina::platform
