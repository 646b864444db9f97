// Checking minisign signatures: Ed25519 over the data itself ("Ed", the legacy form) or over its
// BLAKE2b-512 digest ("ED", the prehashed form), plus the signature over the trusted comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "../base/result.h"

namespace corvina::net {

// Succeeds when `minisig_text` (the text of a .minisig file) is a valid signature of `data` made by
// the key of `public_key_base64` (the Base64 text of a whole minisign public key file, as the
// configuration holds it), and its trusted comment is signed by that key too. A failure's text
// names the reason (malformed key or signature, another key, data or comment not matching).
Result<void> verify_minisign(std::span<const uint8_t> data, std::string_view minisig_text,
                             std::string_view public_key_base64);

// The same for the content of `file`; the prehashed form is checked without loading the file whole.
Result<void> verify_minisign_file(const std::filesystem::path& file, std::string_view minisig_text,
                                  std::string_view public_key_base64);

}  // namespace corvina::net
