#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "utf8_sequence.h"

namespace corvina {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr size_t kReserveAboveBytes = 64 * 1024;
constexpr size_t kClosingRoom = 64;
// Marks a binary value as JSON text written beforehand; the host makes no other binary values.
constexpr std::uint64_t kWrittenJsonSubtype = 0x4a53;

void reserve_for(std::string& out, size_t bytes) {
  if (bytes >= kReserveAboveBytes && out.capacity() < out.size() + bytes + kClosingRoom)
    out.reserve(out.size() + bytes + kClosingRoom);
}

// Whether any of the eight bytes is a control character, a quote, a backslash or not ASCII.
constexpr bool needs_care(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // A byte below 0x20 borrows when 0x20 is taken from it; the high bit covers both that and non-ASCII.
  uint64_t below_space = (word - kOnes * 0x20) & ~word;
  return ((below_space | word) & kHighs) || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

void append_u_escape(std::string& out, uint32_t unit) {
  char buf[6] = {
      '\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(buf, 6);
}

void append_string(std::string& out, std::string_view text, JsonText form) {
  // A long text (Base64 bytes, a file) is the bulk of its answer: room for it and the few characters
  // that close the answer, so it is copied once instead of again on the next growth.
  reserve_for(out, text.size());
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Runs of characters that need no escape are copied whole, found eight bytes at a time.
    const auto* run = p;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (needs_care(word)) break;
      p += 8;
    }
    while (p < end && *p >= 0x20 && *p != '"' && *p != '\\' && *p < 0x80) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: append_u_escape(out, c);
      }
      ++p;
      continue;
    }
    const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    const auto [kind, length] = utf8_sequence(rest);
    const bool valid = kind == Utf8Sequence::kValid;
    const uint32_t cp = valid ? utf8_code_point(rest.substr(0, length)) : 0xFFFD;
    if (form == JsonText::kAsciiOnly) {
      if (cp >= 0x10000) {
        append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
        append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        append_u_escape(out, cp);
      }
    } else if (!valid) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
    }
    p += length;
  }
  out += '"';
}

template <typename T>
void append_number(std::string& out, T number) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  out.append(buf, static_cast<size_t>(end - buf));
}

}  // namespace

void append_json(std::string& out, const Json& value, JsonText form) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: append_number(out, value.get<int64_t>()); return;
    case Json::value_t::number_unsigned: append_number(out, value.get<uint64_t>()); return;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d)) out += "null";
      else append_number(out, d);
      return;
    }
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>(), form); return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append_json(out, item, form);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key, form);
        out += ':';
        append_json(out, item, form);
      }
      out += '}';
      return;
    }
    case Json::value_t::binary: {
      if (const auto* text = written_json_text(value)) {
        reserve_for(out, text->size());
        out.append(reinterpret_cast<const char*>(text->data()), text->size());
        return;
      }
      // As nlohmann writes it, so the two writers agree on every value.
      out += value.dump();
      return;
    }
  }
}

void append_json_string(std::string& out, std::string_view text, JsonText form) { append_string(out, text, form); }

Json written_json(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return Json::binary(std::vector<uint8_t>(bytes, bytes + text.size()), kWrittenJsonSubtype);
}

const std::vector<uint8_t>* written_json_text(const Json& value) {
  if (!value.is_binary()) return nullptr;
  const auto& binary = value.get_binary();
  return binary.has_subtype() && binary.subtype() == kWrittenJsonSubtype ? &binary : nullptr;
}

std::string to_json_text(const Json& value, JsonText form) {
  std::string out;
  append_json(out, value, form);
  return out;
}

}  // namespace corvina
