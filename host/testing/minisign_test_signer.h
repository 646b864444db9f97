// Test helper: a throw-away minisign key pair that signs in minisign's own file formats.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::net::testing {

// The encoded length counts the NUL that sodium writes after the text, so the string starts one
// byte too long: 3 input bytes need 5 bytes here and leave 4 characters.
inline std::string to_base64(std::span<const uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The span borrows the text's memory, so the text must outlive it.
inline std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct TestSigner {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

  TestSigner() {
    // A repeated sodium_init answers 1, not an error, so several signers can be made in one
    // process.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  // Base64 of the whole public key file, the form the configuration holds.
  std::string public_key_base64() const {
    // Two algorithm letters, the 8-byte id and the 32-byte key make 42 bytes. They are encoded
    // once for the file's second line, and then the whole file is encoded again.
    std::vector<uint8_t> raw = {'E', 'd'};
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), public_key.begin(), public_key.end());
    std::string file = "untrusted comment: minisign public key TEST\n" + to_base64(raw) + "\n";
    return to_base64(bytes_of(file));
  }

  std::array<uint8_t, crypto_sign_BYTES> raw_sign(std::span<const uint8_t> message) const {
    std::array<uint8_t, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret_key.data());
    return sig;
  }

  // The text of a .minisig file for `data`.
  std::string sign(std::span<const uint8_t> data, bool prehashed,
                   std::string_view trusted_comment = "timestamp:1700000000\tfile:installer.exe") const {
    // Declared outside the branch because `message` may point into it until the signing below.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const uint8_t> message = data;
    if (prehashed) {
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      message = digest;
    }
    auto sig = raw_sign(message);
    // The case of the second letter tells the verifier whether the data or its digest was signed.
    std::vector<uint8_t> raw = {'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
    raw.insert(raw.end(), key_id.begin(), key_id.end());
    raw.insert(raw.end(), sig.begin(), sig.end());
    // The second signature covers the 64 bytes of the first followed by the comment without its
    // "trusted comment: " prefix, which ties the comment to this one signature.
    std::vector<uint8_t> global(sig.begin(), sig.end());
    global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
    auto global_sig = raw_sign(global);
    return "untrusted comment: signature from minisign secret key\n" + to_base64(raw) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + to_base64(global_sig) + "\n";
  }
};

}  // namespace corvina::net::testing
