/*
 * Turns the host text cut out of a URL into a Host in one canonical spelling, so that different
 * ways of writing an address compare equal. parse_host chooses the route: brackets mean IPv6, a
 * non-special scheme gives an opaque host, and anything else is percent-decoded, converted to
 * ASCII, checked for forbidden characters and only then tested for being an IPv4 address. That
 * order matters, since each step judges the output of the one before. The two text parsers at the
 * end turn written addresses into numbers.
 */
#include "url_host.h"

#include <idn2.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../base/percent.h"
#include "url_text.h"

namespace corvina::net {

using namespace url_text;

namespace {

bool forbidden_host(char32_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Stricter than for opaque hosts, which may hold '%'. A domain has been decoded once by now, so a
// '%' still there, as from "%2541", is refused rather than decoded again.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// --- IPv4 ---------------------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal (leading 0) or hexadecimal (0x). Saturates far
// above 2^32 so that overlong parts still fail later rather than wrap.
std::optional<uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  // Only a bare "0x" is empty at this point, and it counts as zero.
  if (in.empty()) return 0;
  uint64_t value = 0;
  for (char c : in) {
    int d;
    if (is_digit(c)) d = c - '0';
    else if (radix == 16 && is_hex(c)) d = hex_value(c);
    else return std::nullopt;
    // Refuses 8 and 9 in an octal part, so "08" is no number.
    if (d >= radix) return std::nullopt;
    value = std::min<uint64_t>(value * radix + d, uint64_t(1) << 40);
  }
  return value;
}

// An empty input gives one empty part, so callers may use back() without a check. The parts are
// views into the input and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view in) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = in.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(in.substr(start));
      break;
    }
    parts.push_back(in.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

bool ends_in_number(std::string_view in) {
  auto parts = split_dots(in);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); })) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view in) {
  auto parts = split_dots(in);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return uint32_t(ipv4);
}

std::string serialise_ipv4(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) + "." +
         std::to_string(a & 255);
}

// --- IPv6 ---------------------------------------------------------------------------------------

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> char32_t { return i < in.size() ? in[i] : kEof; };
  // A single leading colon is an error. For "::" both piece and compress become 1, as piece 0 is
  // certainly zero.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    // Stops a ninth piece, and keeps every write below inside the array.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    uint32_t value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal are the first decimal number of an IPv4 tail, so the
      // pointer returns to read them again. The tail fills two pieces, hence the limit of 6.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          int number = int(at(p) - '0');
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 1 and then 2 give 0x0001 and then 0x0102, and piece moves on
        // after the second and fourth.
        address[piece] = uint16_t(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", promises a piece that never comes.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = uint16_t(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. In
    // "1::2" the 2 sits at index 2 with compress 2 and piece 3, so one swap takes it to index 7.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const std::array<uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is compressed.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    // best_len starts at 1, so a lone zero piece is written out, and the strict comparison keeps
    // the first of two equally long runs.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static const char* kHex = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // After an earlier piece one colon is already written, so a second completes the "::", as in
      // "[1::1]". At the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    uint16_t v = a[i];
    do {
      piece.insert(piece.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// --- hosts --------------------------------------------------------------------------------------

Result<std::string> domain_to_ascii(const std::string& domain) {
  // libidn2 takes a C string: a decoded U+0000 would end the domain there ("a%00.evil" read as "a").
  if (domain.find('\0') != std::string::npos) return fail("forbidden domain code point");
  // Plain ASCII needs only lower-casing. A label starting with "xn--" still goes to libidn2,
  // because its encoded content has to be checked.
  bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (unsigned char)c < 0x80; });
  bool punycode_label = false;
  for (auto label : split_dots(domain))
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
      punycode_label = true;
  std::string result;
  if (ascii && !punycode_label) {
    result = domain;
    for (char& c : result)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
  } else {
    char* out = nullptr;
    int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(domain.c_str()), reinterpret_cast<uint8_t**>(&out),
                            IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // Takes ownership before the result code is tested, so the buffer is freed on each way out.
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK) return fail(std::string("invalid domain: ") + idn2_strerror(rc));
    result = out;
  }
  if (result.empty()) return fail("empty host");
  return result;
}

// The text is not decoded or lower-cased, so two spellings of an opaque host stay different.
Result<Host> parse_opaque_host(std::u32string_view in) {
  for (char32_t c : in)
    if (forbidden_host(c)) return fail("forbidden host code point");
  std::string out;
  for (char32_t c : in) percent_encode(out, c, EncodeSet::kC0);
  return Host{HostKind::kOpaque, out};
}

}  // namespace

Result<Host> parse_host(std::u32string_view in, bool not_special) {
  if (!in.empty() && in[0] == '[') {
    // A lone "[" also fails here, which keeps size() - 2 below from wrapping.
    if (in.back() != ']') return fail("unclosed IPv6 address");
    auto address = parse_ipv6(in.substr(1, in.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return Host{HostKind::kIPv6, serialise_ipv6(*address)};
  }
  if (not_special) return parse_opaque_host(in);
  std::string domain = encode_utf8(decode_utf8(percent_decode(encode_utf8(in))));
  std::string ascii = TRY(domain_to_ascii(domain));
  // Checked after decoding and conversion, so "a%2Fb" is refused for the slash it decodes to.
  for (char c : ascii)
    if (forbidden_domain((unsigned char)c)) return fail("forbidden domain code point");
  if (ends_in_number(ascii)) {
    auto v4 = parse_ipv4(ascii);
    if (!v4) return fail("invalid IPv4 address");
    return Host{HostKind::kIPv4, serialise_ipv4(*v4)};
  }
  return Host{HostKind::kDomain, ascii};
}

std::optional<uint32_t> parse_ipv4_dotted(std::string_view text) {
  auto parts = split_dots(text);
  if (parts.size() != 4) return std::nullopt;
  uint32_t value = 0;
  for (auto part : parts) {
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    uint32_t n = 0;
    for (char c : part) {
      if (!is_digit(c)) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n > 255) return std::nullopt;
    value = (value << 8) | n;
  }
  return value;
}

std::optional<std::array<uint16_t, 8>> parse_ipv6_text(std::string_view text) { return parse_ipv6(decode_utf8(text)); }

}  // namespace corvina::net
