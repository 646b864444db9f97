// Folders read entry by entry, and the links between paths. The walk holds each folder open, so a
// folder renamed or swapped for a link while it is being read cannot lead it elsewhere.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "../base/result.h"
#include "unique_fd.h"

namespace corvina::platform {

struct DirectoryEntry {
  const char* name;    // valid until the next call to Directory::next
  unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... of the entry itself (a link is not followed)
};

class Directory {
 public:
  // Opens a folder by its path, following links on the way. Failure texts here and below are the
  // system's message followed by " (os error N)".
  static Result<Directory> open(const std::string& path);

  // Opens the folder entry `name`; a link is never followed, not even one swapped in since the
  // entry was read.
  Result<Directory> open_folder(const char* name) const;
  // Opens the entry `name` for reading, following a link; never waits on a pipe without a writer.
  Result<UniqueFd> open_file(const char* name) const;
  // Kind, size and times of the entry itself (a link is described, not followed).
  std::optional<struct stat> describe(const char* name) const;

  // The next entry, skipping "." and ".."; false at the end or on an error of the enumeration. An
  // entry whose kind cannot be told is skipped.
  bool next(DirectoryEntry& entry);

 private:
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  explicit Directory(DIR* dir) : dir_(dir) {}
  static Result<Directory> open_at(int parent_fd, const char* name_or_path, int extra_flags);
  int fd() const { return dirfd(dir_.get()); }

  std::unique_ptr<DIR, CloseDir> dir_;
};

// Where a symbolic link points, as written in it; nothing when `path` is no readable link.
std::optional<std::string> read_link(const std::string& path);
// Whether `path` itself is a symbolic link.
bool is_link(const std::string& path);
// The path with every link, "." and ".." resolved; the file must exist.
Result<std::string> real_path(const std::string& path);
// The working folder; nothing when it cannot be told (removed, or too long).
std::optional<std::string> working_folder();

}  // namespace corvina::platform
