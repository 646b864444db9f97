/*
 * Judges paths for the file commands by two independent gates. The protected test compares the
 * text as passed with the prefix list, then repeats this on the result of resolve_for_guard, which
 * follows links itself and so also copes with paths that do not exist yet. The allowed-file gate
 * needs an existing path and checks the extension of its canonical form.
 */
#include "path_guard.h"

#include <algorithm>
#include <deque>

#include "../platform/directory.h"
#include "file_io.h"
#include "text.h"

namespace corvina::files {
namespace {

constexpr int kMaxLinksFollowed = 40;  // the kernel's own limit (MAXSYMLINKS)

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only ASCII letters occur in the prefixes, and no other character lower-cases to one of them,
// so comparing ASCII-lower-cased bytes is the full test.
bool starts_with_lowered(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

// Components of an absolute path; a trailing slash leaves an empty last component, since it makes
// the kernel follow a link at the end.
std::deque<std::string> components_of(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  // The "<=" gives a trailing slash its own empty component: "/a/" becomes "", "a", "".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

bool has_protected_prefix(std::string_view path) {
  return std::any_of(kProtectedPathPrefixes.begin(), kProtectedPathPrefixes.end(),
                     [&](std::string_view prefix) { return starts_with_lowered(path, prefix); });
}

bool folder_reaches_protected(std::string_view folder) {
  std::string inside(folder);
  while (!inside.empty() && inside.back() == '/') inside.pop_back();
  // The closing slash keeps "/us" from matching "/usr/bin", while "/usr/" is still found at the
  // start of it. The root is stripped to nothing and becomes "/" again, which begins every listed
  // prefix.
  inside.push_back('/');
  if (has_protected_prefix(inside)) return true;
  return std::any_of(kProtectedPathPrefixes.begin(), kProtectedPathPrefixes.end(),
                     [&](std::string_view prefix) { return starts_with_lowered(prefix, inside); });
}

std::optional<std::string> resolve_for_guard(std::string_view path, LastLink last) {
  if (path.empty()) return std::nullopt;
  std::string absolute;
  if (path.front() != '/') {
    auto cwd = platform::working_folder();
    if (!cwd) return std::nullopt;
    absolute = std::move(*cwd);
    absolute.push_back('/');
  }
  absolute.append(path);

  std::deque<std::string> pending = components_of(absolute);
  std::string resolved;  // empty stands for the root
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With "/a/b" this cuts at the last slash and leaves "/a". At the root rfind finds nothing,
      // and min turns npos into 0, so ".." stays at the root.
      resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
      continue;
    }
    std::string candidate = resolved + "/" + part;
    // A trailing slash leaves an empty component pending, so "link/" is followed even with kKeep;
    // links in the middle of a path are followed in either mode.
    bool keep_link = pending.empty() && last == LastLink::kKeep;
    if (!keep_link && platform::is_link(candidate)) {
      if (++links > kMaxLinksFollowed) return std::nullopt;
      auto target = platform::read_link(candidate);
      if (target && !target->empty()) {
        std::deque<std::string> inner = components_of(*target);
        // The target's components go in front of the rest. Since candidate was not stored, a
        // relative target continues from the link's own folder; an absolute one restarts from the
        // root.
        pending.insert(pending.begin(), inner.begin(), inner.end());
        if (target->front() == '/') resolved.clear();
        continue;
      }
    }
    resolved = std::move(candidate);
  }
  return resolved.empty() ? std::string("/") : resolved;
}

bool is_system_protected_path(std::string_view path, LastLink last) {
  if (has_protected_prefix(path)) return true;
  auto resolved = resolve_for_guard(path, last);
  return resolved && has_protected_prefix(*resolved);
}

std::string protected_refusal_text(std::string_view path) {
  return "Path is in the system-protected list: " + std::string(path);
}

std::string_view extension_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A dot at position 0 belongs to a hidden name, so ".gitignore" has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view extension = name.substr(dot + 1);
  return is_valid_utf8(extension) ? extension : std::string_view{};
}

Result<std::string> resolve_allowed_file(std::string_view path) {
  std::string given(path);
  // Resolving first means a link named looks.txt that leads to target.exe is judged as "exe".
  // Callers get the canonical path to open.
  auto canonical = platform::real_path(given);
  if (!canonical) return fail("Cannot resolve path " + given + ": " + canonical.error().message);
  std::string extension = lower(extension_of(*canonical));
  if (std::find(kAllowedFileExtensions.begin(), kAllowedFileExtensions.end(), extension) ==
      kAllowedFileExtensions.end())
    return fail("File extension '" + extension + "' is not in the allowlist");
  return std::move(*canonical);
}

}  // namespace corvina::files
