/*
 * Carries out the commands that write, edit, delete, copy and move files and folders. Each command
 * turns down protected paths before it changes anything on disk, then works step by step and
 * returns at the first failure with a text naming the step that failed. Commands that write whole
 * contents end in replace_file, while append_file adds to the open file in place. Success is a
 * JSON null, except that copy returns the value copy_file gave. No state is kept between calls.
 */
#include "write_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "file_io.h"
#include "path_guard.h"
#include "text.h"

namespace corvina::files {
namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // U+2192
constexpr std::string_view kDash = " \xE2\x80\x94 ";   // U+2014

Error write_failure(std::string_view path, const Error& error) {
  return fail("Failed to write " + std::string(path) + ": " + error.message);
}

std::string too_large_text(uint64_t size) {
  return "File too large (" + std::to_string(size) + " bytes, limit " + std::to_string(kMaxWriteBytes) + ")";
}

// Creates the missing folders above `path`; the error part of the failure on failure.
Result<void> create_missing_parent(std::string_view path, std::string* parent_out) {
  auto parent = parent_of(path);
  // A path without a folder part needs nothing made. Links are followed, so a link to a folder
  // counts as an existing parent. Whatever else already stands there also passes, which leaves the
  // error to the write that follows.
  if (!parent || parent->empty() || stat_path(*parent, Links::kFollow)) return {};
  *parent_out = *parent;
  // The caller's copy of the parent is filled in by now, so write_text_file_with_dirs can name the
  // folder when this fails.
  return make_dirs(*parent);
}

// A folder taken away with its contents must not hold a protected folder (removing "/usr" removes
// "/usr/bin"), by its text or by where it really is.
bool folder_guard_refuses(std::string_view path) {
  if (folder_reaches_protected(path)) return true;
  // A link higher up can give a protected folder an ordinary-looking text, so the place it leads
  // to goes through the same test.
  auto resolved = resolve_for_guard(path, LastLink::kKeep);
  return resolved && folder_reaches_protected(*resolved);
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
  // once: "h\xC3\xA9llo" is 6 bytes but 5 characters. The text must be valid UTF-8, which
  // edit_block checks beforehand.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Counts matches that do not overlap. `first` is set only if there is a match, so callers must
// look at the count before using it.
std::size_t occurrences(std::string_view text, std::string_view needle, std::size_t* first) {
  if (needle.empty()) {
    *first = 0;
    // An empty needle matches before each character and at the end, so only an empty text gives
    // exactly one match.
    return scalar_count(text) + 1;
  }
  std::size_t count = 0;
  // The search resumes after the whole match: "aa" in "aaa" is found at 0, the next search starts
  // at 2 and finds nothing, so the count is 1.
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    if (count++ == 0) *first = at;
  }
  return count;
}

}  // namespace

Result<Json> write_file(std::string_view path, std::string_view contents) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  if (contents.size() > kMaxWriteBytes)
    return fail("Content too large (" + std::to_string(contents.size()) + " bytes)");
  std::string parent;
  // Folders are made only after both checks have passed, so a refused write leaves no new folders
  // behind.
  if (auto made = create_missing_parent(path, &parent); !made)
    return fail("Failed to create parent dir: " + made.error().message);
  if (auto written = replace_file(path, contents); !written) return write_failure(path, written.error());
  return Json(nullptr);
}

Result<Json> append_file(std::string_view path, std::string_view contents) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  auto fd = open_for_append(path);
  if (!fd) return fail("Failed to open " + std::string(path) + ": " + fd.error().message);
  if (auto written = write_all(fd->get(), contents); !written)
    return fail("Failed to append: " + written.error().message);
  return Json(nullptr);
}

Result<Json> edit_block(std::string_view path, std::string_view old_text, std::string_view new_text) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  auto text = read_whole_file(path);
  // Bytes that are not UTF-8 are turned into a read failure, so the next line reports both cases
  // with the same prefix.
  if (text && !is_valid_utf8(*text)) text = fail(std::string(kNotUtf8Text));
  if (!text) return fail("Failed to read " + std::string(path) + ": " + text.error().message);
  std::size_t first = 0;
  std::size_t count = occurrences(*text, old_text, &first);
  if (count == 0) return fail("old_text not found in " + std::string(path));
  if (count > 1)
    return fail("old_text occurs " + std::to_string(count) + " times in " + std::string(path) + std::string(kDash) +
                "make it more specific");
  std::string edited;
  // Exactly one match was found, so old_text is no longer than the text and the subtraction cannot
  // wrap. Replacing "two" with "2" in the 10 bytes "one\r\ntwo\r\n" reserves 10 - 3 + 1 = 8.
  edited.reserve(text->size() - old_text.size() + new_text.size());
  edited.append(*text, 0, first).append(new_text).append(*text, first + old_text.size());
  if (auto written = replace_file(path, edited); !written) return write_failure(path, written.error());
  return Json(nullptr);
}

Result<Json> write_file_checked(std::string_view path, std::string_view bytes) {
  // The size is tested before the path here, the reverse of write_file, so an oversized write to a
  // protected path reports the size.
  if (bytes.size() > kMaxWriteBytes) return fail(too_large_text(bytes.size()));
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  if (auto written = replace_file(path, bytes); !written) return write_failure(path, written.error());
  return Json(nullptr);
}

Result<Json> write_text_file_with_dirs(std::string_view path, std::string_view contents) {
  if (contents.size() > kMaxWriteBytes) return fail(too_large_text(contents.size()));
  if (is_system_protected_path(path)) return fail("Refusing to write into system path: " + std::string(path));
  std::string parent;
  if (auto made = create_missing_parent(path, &parent); !made)
    return fail("Failed to create parent directory " + parent + ": " + made.error().message);
  if (auto written = replace_file(path, contents); !written) return write_failure(path, written.error());
  return Json(nullptr);
}

Result<Json> create_directory(std::string_view path) {
  if (is_system_protected_path(path)) return fail(protected_refusal_text(path));
  if (auto made = make_dirs(path); !made)
    return fail("Failed to create " + std::string(path) + ": " + made.error().message);
  return Json(nullptr);
}

Result<Json> delete_path(std::string_view path) {
  // The last link is kept because deleting acts on the link itself, not on its target.
  if (is_system_protected_path(path, LastLink::kKeep)) return fail(protected_refusal_text(path));
  // Following links here means that a link whose target is gone is reported like a missing path
  // and is not removed.
  if (auto info = stat_path(path, Links::kFollow); !info)
    return fail("Cannot stat " + std::string(path) + ": " + info.error().message);
  // A link, even one to a folder, is removed as a link; what it leads to stays.
  auto own = stat_path(path, Links::kNoFollow);
  if (own && S_ISDIR(own->st_mode)) {
    if (folder_guard_refuses(path)) return fail(protected_refusal_text(path));
    std::error_code error;
    // remove_all removes links inside the folder without entering them, and the error_code form
    // reports failures here instead of throwing.
    std::filesystem::remove_all(std::filesystem::path(std::string(path)), error);
    if (error) return fail("Failed to remove dir " + std::string(path) + ": " + os_error_text(error.value()));
    return Json(nullptr);
  }
  std::string native = TRY(system_path(path));
  if (unlink(native.c_str()) != 0)
    return fail("Failed to remove file " + std::string(path) + ": " + os_error_text(errno));
  return Json(nullptr);
}

Result<Json> copy(std::string_view src, std::string_view dst) {
  if (is_system_protected_path(src)) return fail(protected_refusal_text(src));
  if (is_system_protected_path(dst)) return fail(protected_refusal_text(dst));
  auto copied = copy_file(src, dst);
  if (!copied)
    return fail("Failed to copy " + std::string(src) + std::string(kArrow) + std::string(dst) + ": " +
                copied.error().message);
  return Json(*copied);
}

Result<Json> move(std::string_view src, std::string_view dst) {
  // rename acts on a link itself at either end, so both paths are judged without following their
  // last link.
  if (is_system_protected_path(src, LastLink::kKeep)) return fail(protected_refusal_text(src));
  if (is_system_protected_path(dst, LastLink::kKeep)) return fail(protected_refusal_text(dst));
  auto own = stat_path(src, Links::kNoFollow);
  // Moving a folder takes all its contents along, so it needs the same guard as deleting it.
  if (own && S_ISDIR(own->st_mode) && folder_guard_refuses(src)) return fail(protected_refusal_text(src));
  auto failed = [&](const std::string& error) {
    return fail("Failed to move " + std::string(src) + std::string(kArrow) + std::string(dst) + ": " + error);
  };
  auto from = system_path(src);
  if (!from) return failed(from.error().message);
  auto to = system_path(dst);
  if (!to) return failed(to.error().message);
  // An existing destination file is replaced in one step. rename cannot cross file systems; that
  // failure is reported and no copy is tried.
  if (std::rename(from->c_str(), to->c_str()) != 0) return failed(os_error_text(errno));
  return Json(nullptr);
}

}  // namespace corvina::files
