// Commands that look through folder trees: listing, file-name search and content search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../base/json.h"
#include "../base/result.h"

namespace corvina::files {

inline constexpr std::size_t kMaxListEntries = 5'000;
inline constexpr uint32_t kDefaultListDepth = 5;
inline constexpr uint32_t kSearchDepth = 7;
inline constexpr uint32_t kDefaultFileResults = 200;
inline constexpr uint32_t kDefaultContentResults = 100;
inline constexpr uint64_t kMaxSearchedFileBytes = 5'242'880;
inline constexpr std::size_t kMatchLineChars = 300;

Result<Json> list_directory(std::string_view path, std::optional<bool> recursive, std::optional<uint32_t> max_depth);
Result<Json> search_files(std::string_view root, std::string_view pattern, std::optional<uint32_t> max_results);
Result<Json> search_content(std::string_view root, std::string_view query, std::optional<uint32_t> max_results,
                            const std::optional<std::vector<std::string>>& extensions);

}  // namespace corvina::files
