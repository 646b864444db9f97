// A file written under a temporary name and moved to its final name only when complete, so a
// reader never sees a half-written file under the final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "../base/result.h"

namespace corvina::platform {

class StagedFile {
 public:
  // Creates a new, empty file with a unique name in `folder`, readable and writable by this user
  // only. Failure texts here and below are the system's message followed by " (os error N)".
  static Result<StagedFile> create(const std::filesystem::path& folder);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  // Removes the file unless it was committed.
  ~StagedFile();

  const std::filesystem::path& path() const { return path_; }

  Result<void> write(std::span<const uint8_t> bytes);

  // Makes the content durable, gives the file `mode` (e.g. 0700) and renames it to `target` in the
  // same folder, replacing what is there.
  Result<void> commit(const std::filesystem::path& target, unsigned mode);

 private:
  StagedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// Creates or replaces `target` with `bytes` through a StagedFile beside it.
Result<void> write_file_replacing(const std::filesystem::path& target, std::span<const uint8_t> bytes, unsigned mode);

}  // namespace corvina::platform
