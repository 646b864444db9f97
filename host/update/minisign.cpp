/*
 * Checks minisign signatures over bytes in memory or over a file, against a public key given as
 * Base64 of its whole key file. Both entry points first parse the key and the signature text and
 * compare their key ids, so malformed input fails before any data is hashed or any file opened.
 * The signature's algorithm letters then decide whether the raw data or its BLAKE2b digest is what
 * was signed. Either way the last step checks two signatures, one over those bytes and one over
 * the trusted comment, and both must hold.
 */
#include "minisign.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvina::net {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

// Owns copies of all it holds, the comment included, so it stays valid after the parsed text is
// gone.
struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<uint8_t, crypto_sign_BYTES> global_signature{};
};

// The static runs sodium_init once, even with several threads calling, and a failure is remembered
// for the rest of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Decodes padded standard Base64 that must fill exactly `out.size()` bytes.
bool decode_exact(std::string_view text, std::span<uint8_t> out) {
  size_t length = 0;
  const char* end = nullptr;
  // The spare bytes let a text that is slightly too long decode, to be refused by the length check
  // below; `out` is written only once every check has passed.
  std::vector<uint8_t> buffer(out.size() + 3);
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // Given an end pointer, sodium stops at the first character it cannot decode and still reports
  // success, so trailing junk shows only as `end` falling short of the text's end.
  if (end != text.data() + text.size() || length != out.size()) return false;
  std::memcpy(out.data(), buffer.data(), out.size());
  return true;
}

// Splits into lines on LF, dropping the CRs that minisign ignores at line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, which must outlive them. A final LF adds no empty line:
  // "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Key ids are shown as minisign shows them: the 8 bytes read as a little-endian number, in hex.
std::string key_id_text(const KeyId& id) {
  std::string out;
  char digits[3];
  // Testing before the decrement walks an unsigned index from 7 down to 0 without wrapping. The
  // bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
  for (size_t i = id.size(); i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    out += digits;
  }
  return out;
}

// Undoes two layers of Base64: the outer one yields the text of the key file, and that file's
// second line yields the key bytes.
Result<PublicKey> parse_public_key(std::string_view base64_text) {
  const Error malformed = fail("the update public key is not a minisign public key");
  std::string_view outer = trim(base64_text);
  // Decoded bytes never outnumber their Base64 characters, so a buffer of the input's size is
  // enough; it is cut to the real length afterwards.
  std::string file(outer.size(), '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<uint8_t*>(file.data()), file.size(), outer.data(), outer.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != outer.data() + outer.size())
    return malformed;
  file.resize(length);

  auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return malformed;
  // 42 bytes: the letters at 0 and 1, the key id from 2 to 9 and the key from 10 to 41.
  std::array<uint8_t, 2 + 8 + crypto_sign_PUBLICKEYBYTES> raw{};
  if (!decode_exact(trim(lines[1]), raw) || raw[0] != 'E' || raw[1] != 'd') return malformed;
  PublicKey key;
  std::memcpy(key.id.data(), raw.data() + 2, key.id.size());
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  auto malformed = [](std::string_view why) { return fail("the signature file is malformed: " + std::string(why)); };
  auto lines = lines_of(text);
  if (lines.empty() || !lines[0].starts_with(kUntrustedPrefix))
    return malformed("it does not begin with an untrusted comment");
  // 74 bytes, laid out like the public key but with a 64-byte signature from offset 10.
  std::array<uint8_t, 2 + 8 + crypto_sign_BYTES> raw{};
  if (lines.size() < 2 || !decode_exact(lines[1], raw))
    return malformed("the second line is not a Base64 signature");
  if (lines.size() < 3 || !lines[2].starts_with(kTrustedPrefix))
    return malformed("the third line is not a trusted comment");
  Signature sig;
  if (lines.size() < 4 || !decode_exact(lines[3], sig.global_signature))
    return malformed("the fourth line is not a Base64 comment signature");
  // Blank lines after the fourth are accepted, anything else there is refused.
  for (size_t i = 4; i < lines.size(); ++i)
    if (!lines[i].empty()) return malformed("it holds more than four lines");

  // Small 'd' marks a signature over the data itself, capital 'D' one over its digest.
  if (raw[0] == 'E' && raw[1] == 'd') {
    sig.prehashed = false;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    sig.prehashed = true;
  } else {
    return fail("the signature uses an unsupported algorithm");
  }
  std::memcpy(sig.key_id.data(), raw.data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw.data() + 10, sig.signature.size());
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  return sig;
}

struct Parsed {
  PublicKey key;
  Signature sig;
};

Result<Parsed> parse_both(std::string_view minisig_text, std::string_view public_key_base64) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  Parsed parsed;
  parsed.key = TRY(parse_public_key(public_key_base64));
  parsed.sig = TRY(parse_signature(minisig_text));
  // Comparing ids gives a clearer message for a wrong key; the proof itself comes from the checks
  // in verify_parsed.
  if (parsed.sig.key_id != parsed.key.id)
    return fail("the signature was made by key " + key_id_text(parsed.sig.key_id) + ", not by the update key " +
                key_id_text(parsed.key.id));
  return parsed;
}

// `signed_bytes` is the data itself in the legacy form and its BLAKE2b-512 digest in the prehashed form.
Result<void> verify_parsed(const Parsed& p, std::span<const uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(p.sig.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  p.key.key.data()) != 0)
    return fail("the signature does not match the data");
  // The signed message is the 64 signature bytes followed by the comment without its prefix, and
  // this order must match the signer's exactly.
  std::vector<uint8_t> global(p.sig.signature.begin(), p.sig.signature.end());
  global.insert(global.end(), p.sig.trusted_comment.begin(), p.sig.trusted_comment.end());
  if (crypto_sign_verify_detached(p.sig.global_signature.data(), global.data(), global.size(), p.key.key.data()) != 0)
    return fail("the signature of the trusted comment does not match");
  return {};
}

using Digest = std::array<uint8_t, crypto_generichash_BYTES_MAX>;

}  // namespace

Result<void> verify_minisign(std::span<const uint8_t> data, std::string_view minisig_text,
                             std::string_view public_key_base64) {
  Parsed parsed = TRY(parse_both(minisig_text, public_key_base64));
  if (!parsed.sig.prehashed) return verify_parsed(parsed, data);
  Digest digest{};
  // Unkeyed and 64 bytes long; another length would give a different digest, not a shortened one,
  // and the signature would not match.
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return verify_parsed(parsed, digest);
}

Result<void> verify_minisign_file(const std::filesystem::path& file, std::string_view minisig_text,
                                  std::string_view public_key_base64) {
  Parsed parsed = TRY(parse_both(minisig_text, public_key_base64));
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open " + file.string() + " to check its signature");
  const Error read_failed = fail("cannot read " + file.string() + " to check its signature");

  if (!parsed.sig.prehashed) {
    // The legacy form signs the data itself and the check takes it in one piece, so the whole file
    // is held in memory.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return read_failed;
    return verify_parsed(parsed, data);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The last read comes up short and ends the loop, but its bytes are still hashed first: a file
  // of 100,000 bytes is taken as 65,536 and then 34,464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  // The loop ends on end of file and on a read error alike; only the latter sets the bad bit, and
  // it must not pass as a shorter file.
  if (in.bad()) return read_failed;
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return verify_parsed(parsed, digest);
}

}  // namespace corvina::net
