// File operations shared by the file commands. Every failure here is only the error part of a
// command's failure text: an operating-system error as its message and " (os error N)".
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../base/json.h"
#include "../base/result.h"
#include "../platform/os_error.h"
#include "../platform/staged_file.h"
#include "../platform/unique_fd.h"

namespace corvina::files {

inline constexpr std::string_view kNotUtf8Text = "stream did not contain valid UTF-8";

using platform::os_error_text;
Error os_error(int code);

// Paths travel as JSON strings, which may hold U+0000; the file system cannot name such a path, and
// passing it on would silently cut it short.
Result<std::string> system_path(std::string_view path);

enum class Links { kFollow, kNoFollow };
Result<struct stat> stat_path(std::string_view path, Links links);

// "@" and whole seconds since 1970 (fractions dropped), or null for a time before 1970.
Json modified_value(const struct timespec& time);

// Reads the whole file. With `max_bytes`, a file that turns out longer than that (one that grew,
// or a device without end) stops the read: the result then holds max_bytes + 1 bytes.
Result<std::string> read_whole_file(std::string_view path, std::optional<uint64_t> max_bytes = std::nullopt);

// Replaces the file's contents as one step: a temporary file beside it is written, flushed and
// renamed over it, so a failure part-way leaves the old file as it was. An existing file keeps its
// permission bits (or those of `mode_from` when given) and owner; a link is written through.
Result<void> replace_file(std::string_view path, std::string_view bytes,
                          std::optional<mode_t> mode_from = std::nullopt);

// Copies a regular file onto `dst` with replace_file's guarantees and the source's permission bits.
// A copy onto the source itself changes nothing. Answers the number of bytes copied.
Result<uint64_t> copy_file(std::string_view src, std::string_view dst);

using platform::UniqueFd;

// Opens for appending, creating the file when it does not exist.
Result<UniqueFd> open_for_append(std::string_view path);
using platform::write_all;

// Creates the folder and every missing folder above it; an existing folder and the empty path are no failure.
Result<void> make_dirs(std::string_view path);

// The path without its last component: "" for a bare name, nullopt for the root or the empty path.
std::optional<std::string> parent_of(std::string_view path);

}  // namespace corvina::files
