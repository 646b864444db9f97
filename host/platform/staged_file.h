// The one atomic replace: a file is written under a temporary name in its target's folder, made
// durable and renamed to its final name only when complete, so a reader never sees a half-written
// file under the final name and a failure part-way leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "../base/result.h"
#include "unique_fd.h"

namespace corvina::platform {

class StagedFile {
 public:
  // Creates a new, empty file with a unique name in `folder`, with the permission bits
  // `create_mode` less the umask. Failure texts here and below are the system's message followed
  // by " (os error N)".
  static Result<StagedFile> create(const std::filesystem::path& folder, unsigned create_mode = 0600);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  // Removes the file unless it was committed.
  ~StagedFile();

  const std::filesystem::path& path() const { return path_; }
  // The open file, for writers that stream into it; -1 once committed.
  int fd() const { return fd_.get(); }

  Result<void> write(std::span<const uint8_t> bytes);
  Result<void> write(std::string_view bytes);
  // Gives the file these permission bits exactly (the umask does not apply).
  Result<void> set_mode(unsigned mode);
  // Gives the file this owner and group where the system allows it; a user who may not give
  // files away keeps the file as their own.
  Result<void> take_owner(uid_t uid, gid_t gid);

  // Makes the content durable and renames the file to `target`, replacing what is there. `target`
  // must lie in the folder the file was created in.
  Result<void> commit(const std::filesystem::path& target);

 private:
  StagedFile(UniqueFd fd, std::filesystem::path folder, std::filesystem::path path)
      : fd_(std::move(fd)), folder_(std::move(folder)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// Fills the open file.
using WriteBody = std::function<Result<void>(int fd)>;

// What a replacing write gives the new file.
struct ReplaceOptions {
  // Exact permission bits; without them the file gets 0666 less the umask, as a new file would.
  std::optional<unsigned> mode;
  struct Owner {
    uid_t uid;
    gid_t gid;
  };
  // The owner to keep (that of the file being replaced), where the system allows it.
  std::optional<Owner> owner;
};

// Creates or replaces `target` with what `body` writes, through a StagedFile beside it. A failure
// of `body` is answered unchanged.
Result<void> replace_file(const std::filesystem::path& target, const WriteBody& body, const ReplaceOptions& options);

// Creates or replaces `target` with `bytes` and the permission bits `mode`.
Result<void> write_file_replacing(const std::filesystem::path& target, std::span<const uint8_t> bytes, unsigned mode);

// Writes `bytes` to the open file, retrying where the system writes only part.
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace corvina::platform
