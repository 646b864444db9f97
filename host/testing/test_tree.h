// A scratch folder for the file command tests, removed with everything in it at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvina::files::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvina-files-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::string path(std::string_view relative = {}) const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
  }

  // Writes `contents` to `relative`, creating the folders above it; answers the full path.
  std::string write(std::string_view relative, std::string_view contents) const {
    std::filesystem::path full = path(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << contents;
    return full.string();
  }

  // A file of `size` zero bytes (valid UTF-8), sparse so that large ones cost nothing.
  std::string sized(std::string_view relative, uintmax_t size) const {
    std::string full = write(relative, "");
    std::filesystem::resize_file(full, size);
    return full;
  }

  std::string folder(std::string_view relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }

  std::string link(std::string_view relative, const std::string& target) const {
    std::filesystem::create_symlink(target, path(relative));
    return path(relative);
  }

  std::string read(std::string_view relative) const { return read_file(path(relative)); }

  static std::string read_file(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::string root_;
};

}  // namespace corvina::files::testing
