// Decoding response bodies to UTF-8 text: the WHATWG encoding labels, byte-order marks, and the
// replacement of malformed input with U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvina::net {

// The canonical WHATWG name of the encoding that `label` names ("latin1" gives "windows-1252"),
// or none when it names no encoding.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// `bytes` in the encoding `encoding` (a canonical name) as UTF-8; malformed input becomes U+FFFD.
std::string decode_as(std::string_view bytes, std::string_view encoding);

// UTF-8 as UTF-8 with each maximal invalid subpart replaced by U+FFFD. A byte-order mark stays.
std::string decode_utf8_lossy(std::string_view bytes);

// The charset parameter of a Content-Type value, if any.
std::optional<std::string> charset_of(std::string_view content_type);

// A body's text: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides and is removed; otherwise the
// Content-Type's charset label, and UTF-8 when there is none or it names no encoding.
std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> content_type);

// UTF-8 arriving in pieces: a sequence split between two pieces is completed by the next piece
// instead of being replaced.
class Utf8StreamDecoder {
 public:
  // Any thread (one decoder per stream). The text of `piece` plus what the last piece left open.
  std::string feed(std::string_view piece);

 private:
  std::string carry_;
};

}  // namespace corvina::net
