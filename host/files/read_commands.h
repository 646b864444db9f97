// The reading commands: what is at a path, and a file's text or bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "../base/json.h"
#include "../base/result.h"

namespace corvina::files {

inline constexpr uint64_t kMaxReadBytes = 20'971'520;     // fs_read_file, read_file_bytes
inline constexpr uint64_t kMaxChatReadBytes = 5'242'880;  // read_text_file_for_chat

Result<Json> get_info(std::string_view path);
Result<Json> read_file(std::string_view path);
Result<Json> read_file_bytes(std::string_view path);
Result<Json> read_file_content(std::string_view path);
Result<Json> read_text_file_for_chat(std::string_view path);

}  // namespace corvina::files
