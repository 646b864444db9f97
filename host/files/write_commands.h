// The commands that change the file system: write, append, edit, create folders, delete, copy, move.
#pragma once

#include <cstdint>
#include <string_view>

#include "../base/json.h"
#include "../base/result.h"

namespace corvina::files {

inline constexpr uint64_t kMaxWriteBytes = 52'428'800;

Result<Json> write_file(std::string_view path, std::string_view contents);
Result<Json> append_file(std::string_view path, std::string_view contents);
Result<Json> edit_block(std::string_view path, std::string_view old_text, std::string_view new_text);
// write_text_file and write_binary_file.
Result<Json> write_file_checked(std::string_view path, std::string_view bytes);
Result<Json> write_text_file_with_dirs(std::string_view path, std::string_view contents);
Result<Json> create_directory(std::string_view path);
Result<Json> delete_path(std::string_view path);
Result<Json> copy(std::string_view src, std::string_view dst);
Result<Json> move(std::string_view src, std::string_view dst);

}  // namespace corvina::files
