// Whole-file reads, with an optional bound for files that may be larger than the caller can take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "../base/result.h"

namespace corvina::platform {

// Reads the open file `fd` from where it stands to its end into `out` (its earlier contents are
// dropped, its storage kept), starting with room for `start_bytes` and growing as needed. With
// `max_bytes`, a file that turns out longer than that (one that grew, or a device without end)
// stops the read: `out` then holds max_bytes + 1 bytes. A failure text is the system's message
// followed by " (os error N)".
Result<void> read_to_end(int fd, std::string& out, std::optional<uint64_t> max_bytes, std::size_t start_bytes);

// Reads the file at `path` whole, as read_to_end does. Never waits on a pipe without a writer: that
// reads as empty.
Result<std::string> read_file(const std::filesystem::path& path, std::optional<uint64_t> max_bytes = std::nullopt);

// Reads a small outside file whole, with every failure (missing, a folder, no access, longer than
// `max_bytes`) as nullopt.
std::optional<std::string> read_whole_file(const std::filesystem::path& file,
                                           std::optional<uint64_t> max_bytes = std::nullopt);

}  // namespace corvina::platform
