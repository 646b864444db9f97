// ASCII-only text helpers: protocol texts (header names, charset labels, signature files) compare and
// trim by ASCII rules whatever the process locale is.
#pragma once

#include <string>
#include <string_view>

namespace corvina::ascii {

// Named white-space sets for trim.
inline constexpr std::string_view kTabOrSpace = " \t";           // HTTP's optional white space
inline constexpr std::string_view kLineWhiteSpace = " \t\r\n";   // line ends included
inline constexpr std::string_view kWhiteSpace = " \t\n\r\f";     // the web platform's ASCII white space
inline constexpr std::string_view kCWhiteSpace = " \t\n\r\f\v";  // isspace in the C locale

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

constexpr std::string_view trim_start(std::string_view text, std::string_view set) {
  std::size_t first = text.find_first_not_of(set);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

constexpr std::string_view trim_end(std::string_view text, std::string_view set) {
  std::size_t last = text.find_last_not_of(set);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view set) {
  return trim_end(trim_start(text, set), set);
}

}  // namespace corvina::ascii
