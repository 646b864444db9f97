#include "walk_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "../platform/directory.h"
#include "../platform/whole_file.h"
#include "file_io.h"
#include "path_guard.h"
#include "text.h"

namespace corvina::files {
namespace {

using platform::Directory;
using Entry = platform::DirectoryEntry;

// A folder as the walk holds it: open for enumeration, its entry path text, and where it really is
// (for the guard; absent when that could not be told).
struct Folder {
  Directory dir;
  std::string text;
  std::optional<std::string> real;
};

Result<Folder> open_top(std::string_view path) {
  std::string native = TRY(system_path(path));
  Directory dir = TRY(Directory::open(native));
  return Folder{std::move(dir), std::string(path), resolve_for_guard(path, LastLink::kFollow)};
}

std::optional<Folder> open_child(const Folder& parent, const char* name, std::string text) {
  auto dir = parent.dir.open_folder(name);
  if (!dir) return std::nullopt;
  std::optional<std::string> real;
  if (parent.real) real = (*parent.real == "/" ? "/" : *parent.real + "/") + name;
  return Folder{std::move(*dir), std::move(text), std::move(real)};
}

// The entry path text: joined with "/", none added when the folder text already ends with one.
std::string join(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The guard applied on the way down. A folder is also tested as the folder it is ("/etc" as "/etc/"),
// since what the walk does next is look inside it; a link is tested by where it leads, since the
// content search reads through it.
bool entry_protected(const Folder& folder, const Entry& entry, const std::string& text) {
  bool is_folder = entry.type == DT_DIR;
  auto refused = [&](const std::string& path) {
    return has_protected_prefix(path) || (is_folder && has_protected_prefix(path + "/"));
  };
  if (refused(text)) return true;
  if (!folder.real) return false;
  std::string real = (*folder.real == "/" ? "/" : *folder.real + "/") + entry.name;
  if (refused(real)) return true;
  if (entry.type == DT_LNK) {
    auto target = resolve_for_guard(real, LastLink::kFollow);
    return target && has_protected_prefix(*target);
  }
  return false;
}

// ---- fs_list_directory ----

struct Listing {
  bool recursive;
  uint32_t limit;
  Json entries = Json::array();
};

Json dir_entry(std::string name, std::string path, const struct stat& info) {
  Json out = Json::object();
  out["name"] = std::move(name);
  out["path"] = std::move(path);
  out["is_dir"] = S_ISDIR(info.st_mode);
  out["size"] = static_cast<uint64_t>(info.st_size);
  out["modified"] = modified_value(info.st_mtim);
  return out;
}

void walk_directory(Folder& folder, Listing& listing, uint32_t depth) {
  bool may_enter = listing.recursive && depth < listing.limit;
  Entry entry;
  while (listing.entries.size() < kMaxListEntries && folder.dir.next(entry)) {
    // Kind, size and time of the entry itself: a link is described, not followed.
    auto described = folder.dir.describe(entry.name);
    if (!described) continue;
    const struct stat& info = *described;
    std::string name = lossy_text(entry.name);
    std::string path = join(folder.text, name);
    bool real_folder = S_ISDIR(info.st_mode);
    entry.type = IFTODT(info.st_mode);
    listing.entries.push_back(dir_entry(name, path, info));
    if (!may_enter || !real_folder || entry_protected(folder, entry, path)) continue;
    if (auto child = open_child(folder, entry.name, std::move(path))) walk_directory(*child, listing, depth + 1);
  }
}

// ---- fs_search_files ----

struct NameSearch {
  std::string pattern;  // lower-cased
  uint32_t limit = 0;
  Json paths = Json::array();
  std::string lowered;  // scratch
};

void search_files_walk(Folder& folder, NameSearch& search, uint32_t depth) {
  if (depth == kSearchDepth || search.paths.size() >= search.limit) return;
  Entry entry;
  while (search.paths.size() < search.limit && folder.dir.next(entry)) {
    std::string name = lossy_text(entry.name);
    std::string path = join(folder.text, name);
    if (entry_protected(folder, entry, path)) continue;
    lower_into(name, search.lowered);
    bool is_folder = entry.type == DT_DIR;
    if (search.lowered.find(search.pattern) != std::string::npos) search.paths.push_back(path);
    if (!is_folder) continue;
    if (auto child = open_child(folder, entry.name, std::move(path))) search_files_walk(*child, search, depth + 1);
  }
}

// ---- fs_search_content ----

struct ContentSearch {
  std::string query;  // lower-cased
  uint32_t limit = 0;
  std::optional<std::vector<std::string>> extensions;  // lower-cased
  Json matches = Json::array();
  std::string contents;  // scratch: the file being searched
  std::string lowered;   // scratch: its lower-cased form, or one line of it
  std::string name_lowered;

  bool full() const { return matches.size() >= limit; }
};

void add_match(ContentSearch& search, const std::string& path, uint32_t line, std::string_view content) {
  Json match = Json::object();
  match["path"] = path;
  match["line"] = line;
  match["content"] = std::string(first_scalars(content, kMatchLineChars));
  search.matches.push_back(std::move(match));
}

// glibc's memmem is markedly faster than a first-character scan on long text.
std::size_t find_in(std::string_view text, std::string_view needle, std::size_t from) {
  const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

bool contains(std::string_view text, std::string_view needle) {
  return find_in(text, needle, 0) != std::string_view::npos;
}

// A line ends at each line feed, which goes together with one carriage return before it.
std::string_view line_content(std::string_view text, std::size_t start, std::size_t feed) {
  std::size_t end = feed;
  if (feed < text.size() && end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// Every line, each lower-cased on its own: the general case, for text that is not plain ASCII.
void match_lines_one_by_one(ContentSearch& search, const std::string& path, std::string_view text) {
  uint32_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) feed = text.size();
    ++number;
    if (search.full()) return;
    std::string_view line = line_content(text, start, feed);
    lower_into(line, search.lowered);
    if (contains(search.lowered, search.query)) add_match(search, path, number, line);
    start = feed + 1;
  }
}

// Plain ASCII text keeps its offsets when lower-cased, so the whole file is lower-cased at once and
// searched in one pass; lines are only looked at where the query occurs.
void match_lines_ascii(ContentSearch& search, const std::string& path, std::string_view text) {
  ascii_lower_into(text, search.lowered);
  std::string_view lowered = search.lowered;
  std::string_view query = search.query;
  uint32_t number = 1;
  std::size_t line_start = 0;
  while (line_start < text.size() && !search.full()) {
    std::size_t hit = find_in(lowered, query, line_start);
    if (hit == std::string_view::npos) return;
    // Move to the line that holds the hit, counting the lines passed over.
    for (const char* p = static_cast<const char*>(std::memchr(text.data() + line_start, '\n', hit - line_start)); p;
         p = static_cast<const char*>(std::memchr(p + 1, '\n', text.data() + hit - (p + 1)))) {
      ++number;
      line_start = static_cast<std::size_t>(p - text.data()) + 1;
    }
    std::size_t feed = text.find('\n', hit);
    if (feed == std::string_view::npos) feed = text.size();
    std::string_view line = line_content(text, line_start, feed);
    if (hit + query.size() <= line_start + line.size()) add_match(search, path, number, line);
    // A hit that runs past its line's end rules out every later start in that line as well.
    line_start = feed + 1;
    ++number;
  }
}

// Reads a regular file of at most kMaxSearchedFileBytes into search.contents.
bool read_searchable(const Directory& folder, const char* name, std::string& contents) {
  auto opened = folder.open_file(name);
  if (!opened) return false;
  const UniqueFd& fd = *opened;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<uint64_t>(info.st_size) > kMaxSearchedFileBytes) return false;
  if (!platform::read_to_end(fd.get(), contents, kMaxSearchedFileBytes, static_cast<std::size_t>(info.st_size) + 1))
    return false;
  return contents.size() <= kMaxSearchedFileBytes;  // a file that grew past the limit while being read
}

bool extension_wanted(const ContentSearch& search, const Entry& entry, std::string& scratch) {
  if (!search.extensions) return true;
  lower_into(extension_of(entry.name), scratch);
  return std::find(search.extensions->begin(), search.extensions->end(), scratch) != search.extensions->end();
}

void search_content_walk(Folder& folder, ContentSearch& search, uint32_t depth) {
  if (depth == kSearchDepth || search.full()) return;
  Entry entry;
  while (!search.full() && folder.dir.next(entry)) {
    std::string path = join(folder.text, lossy_text(entry.name));
    if (entry_protected(folder, entry, path)) continue;
    if (entry.type == DT_DIR) {
      if (auto child = open_child(folder, entry.name, std::move(path))) search_content_walk(*child, search, depth + 1);
      continue;
    }
    // Pipes, devices and sockets are never opened: reading one could wait or never end.
    if (entry.type != DT_REG && entry.type != DT_LNK) continue;
    if (!extension_wanted(search, entry, search.name_lowered)) continue;
    if (!read_searchable(folder.dir, entry.name, search.contents)) continue;
    Utf8Check check = check_utf8(search.contents);
    if (!check.valid) continue;
    if (search.query.empty() || !check.ascii) match_lines_one_by_one(search, path, search.contents);
    else match_lines_ascii(search, path, search.contents);
  }
}

}  // namespace

Result<Json> list_directory(std::string_view path, std::optional<bool> recursive, std::optional<uint32_t> max_depth) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  bool walk_down = recursive.value_or(false);
  Listing listing{walk_down, max_depth.value_or(walk_down ? kDefaultListDepth : 1)};
  auto top = open_top(path);
  if (!top) return fail("Cannot read directory " + std::string(path) + ": " + top.error().message);
  walk_directory(*top, listing, 0);
  return std::move(listing.entries);
}

Result<Json> search_files(std::string_view root, std::string_view pattern, std::optional<uint32_t> max_results) {
  if (is_system_protected_path(root)) return fail(protected_refusal_text(root));
  NameSearch search;
  search.pattern = lower(pattern);
  search.limit = max_results.value_or(kDefaultFileResults);
  if (search.limit == 0) return std::move(search.paths);
  if (auto top = open_top(root)) search_files_walk(*top, search, 0);
  return std::move(search.paths);
}

Result<Json> search_content(std::string_view root, std::string_view query, std::optional<uint32_t> max_results,
                            const std::optional<std::vector<std::string>>& extensions) {
  if (is_system_protected_path(root)) return fail(protected_refusal_text(root));
  ContentSearch search;
  search.query = lower(query);
  search.limit = max_results.value_or(kDefaultContentResults);
  if (extensions) {
    search.extensions.emplace();
    for (const auto& extension : *extensions) search.extensions->push_back(lower(extension));
  }
  if (search.limit == 0) return std::move(search.matches);
  if (auto top = open_top(root)) search_content_walk(*top, search, 0);
  return std::move(search.matches);
}

}  // namespace corvina::files
