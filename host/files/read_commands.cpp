/*
 * Answers the reading commands with JSON values or a failure text. get_info and read_file start
 * with the protected-path test, while the others pass resolve_allowed_file and then open the
 * canonical path, though their messages show the path as passed. Apart from read_file_content, the
 * readers share read_file_with_limit, which measures, reads, measures again and, for text, checks
 * the encoding.
 */
#include "read_commands.h"

#include <algorithm>
#include <string>

#include "../base/base64.h"
#include "file_io.h"
#include "path_guard.h"
#include "text.h"

namespace corvina::files {
namespace {

enum class Form { kText, kBytes };

std::string too_large_text(uint64_t size, uint64_t limit) {
  return "File too large (" + std::to_string(size) + " bytes, limit " + std::to_string(limit) + ")";
}

// A null info stands for a missing path and still fills every field. is_file means "exists and is
// no folder", so a pipe or device counts as a file too.
Json file_info(std::string_view path, const struct stat* info) {
  bool is_dir = info && S_ISDIR(info->st_mode);
  Json out = Json::object();
  out["path"] = path;
  out["exists"] = info != nullptr;
  out["is_dir"] = is_dir;
  out["is_file"] = info != nullptr && !is_dir;
  out["size"] = info ? static_cast<uint64_t>(info->st_size) : uint64_t{0};
  out["modified"] = info ? modified_value(info->st_mtim) : Json(nullptr);
  // Linux has no read-only attribute; a file that nobody may write is the counterpart.
  out["readonly"] = info != nullptr && (info->st_mode & 0222) == 0;
  return out;
}

// `read_failure` is the start of the command's read-failure text, up to the path.
Result<std::string> read_file_with_limit(std::string_view open_path, std::string_view show_path, uint64_t limit,
                                         Form form, std::string_view read_failure) {
  auto info = stat_path(open_path, Links::kFollow);
  if (!info) return fail("Cannot stat " + std::string(show_path) + ": " + info.error().message);
  uint64_t size = static_cast<uint64_t>(info->st_size);
  // Refuses an oversized file before any of it is read. A size equal to the limit passes:
  // 20,971,520 bytes are read, 20,971,521 are not.
  if (size > limit) return fail(too_large_text(size, limit));
  auto failed = [&](std::string_view error) {
    return fail(std::string(read_failure) + std::string(show_path) + ": " + std::string(error));
  };
  // The limit is passed on because st_size can be 0 for a pipe or device. One byte more than the
  // limit may come back, which tells a file that is too long from one that just fits.
  auto contents = read_whole_file(open_path, limit);
  if (!contents) return failed(contents.error().message);
  // The file grew past the limit after it was measured (or is a device without end).
  if (contents->size() > limit) return fail(too_large_text(std::max<uint64_t>(size, contents->size()), limit));
  if (form == Form::kText && !is_valid_utf8(*contents)) return failed(kNotUtf8Text);
  return std::move(*contents);
}

Json byte_array(const std::string& bytes) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(bytes.size());
  // The unsigned type matters: byte 0xFF must become 255, not -1.
  for (unsigned char byte : bytes) out.push_back(byte);
  return out;
}

}  // namespace

Result<Json> get_info(std::string_view path) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  // A failed first stat is answered as "exists": false, not as an error. If the path vanishes
  // before the second stat, the command does fail.
  if (!stat_path(path, Links::kFollow)) return file_info(path, nullptr);
  auto info = stat_path(path, Links::kFollow);
  if (!info) return fail("Cannot stat " + std::string(path) + ": " + info.error().message);
  return file_info(path, &*info);
}

Result<Json> read_file(std::string_view path) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  return Json(TRY(read_file_with_limit(path, path, kMaxReadBytes, Form::kText, "Failed to read ")));
}

Result<Json> read_file_bytes(std::string_view path) {
  std::string canonical = TRY(resolve_allowed_file(path));
  return byte_array(TRY(read_file_with_limit(canonical, path, kMaxReadBytes, Form::kBytes, "Failed to read file ")));
}

// The limit applies to the raw bytes; the base64 text is about a third longer.
Result<Json> read_file_bytes_base64(std::string_view path) {
  std::string canonical = TRY(resolve_allowed_file(path));
  return Json(
      base64_encode(TRY(read_file_with_limit(canonical, path, kMaxReadBytes, Form::kBytes, "Failed to read file "))));
}

Result<Json> read_text_file_for_chat(std::string_view path) {
  std::string canonical = TRY(resolve_allowed_file(path));
  return Json(TRY(read_file_with_limit(canonical, path, kMaxChatReadBytes, Form::kText, "Failed to read file ")));
}

Result<Json> read_file_content(std::string_view path) {
  std::string canonical = TRY(resolve_allowed_file(path));
  auto contents = read_whole_file(canonical);
  // Turning bad UTF-8 into an error in contents lets it share the message below with real read
  // failures.
  if (contents && !is_valid_utf8(*contents)) contents = fail(std::string(kNotUtf8Text));
  if (!contents) return fail("Failed to read file " + std::string(path) + ": " + contents.error().message);
  return Json(std::move(*contents));
}

}  // namespace corvina::files
