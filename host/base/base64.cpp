/*
 * Turns bytes into padded Base64 text and back by packing three bytes, or four characters, into
 * one 24-bit number and cutting it up again. The encoder indexes the alphabet and the decoder a
 * reverse table computed from it at compile time, so the two cannot drift apart.
 */
#include "base64.h"

#include <array>

namespace corvina {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet, `=` among them, keep -1, which the decoder takes as a refusal.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Rounded up to whole groups and filled with `=`, so the padding is already in place: 4 bytes
  // give (4 + 2) / 3 * 4 = 8 characters.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t o = 0, i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out[o++] = kAlphabet[n >> 18];
    out[o++] = kAlphabet[(n >> 12) & 63];
    out[o++] = kAlphabet[(n >> 6) & 63];
    out[o++] = kAlphabet[n & 63];
  }
  if (size_t left = bytes.size() - i) {
    uint32_t n = uint32_t(in[i]) << 16;
    if (left == 2) n |= uint32_t(in[i + 1]) << 8;
    out[o++] = kAlphabet[n >> 18];
    out[o++] = kAlphabet[(n >> 12) & 63];
    if (left == 2) out[o] = kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int8_t a = kValues[static_cast<unsigned char>(text[i])];
    int8_t b = kValues[static_cast<unsigned char>(text[i + 1])];
    // Padding counts as zero bits in the last group alone; in an earlier group `=` looks up as -1
    // and the text is refused.
    int8_t c = last && padding == 2 ? 0 : kValues[static_cast<unsigned char>(text[i + 2])];
    int8_t d = last && padding >= 1 ? 0 : kValues[static_cast<unsigned char>(text[i + 3])];
    // A -1 sets the sign bit of the combined value, so one test covers all four characters.
    if ((a | b | c | d) < 0) return std::nullopt;
    uint32_t n = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    out.push_back(uint8_t(n >> 16));
    if (!last || padding < 2) out.push_back(uint8_t(n >> 8));
    if (!last || padding < 1) out.push_back(uint8_t(n));
  }
  return out;
}

}  // namespace corvina
