// Minisign (Ed25519) public keys and signatures: reading the two file formats
// and checking a file against a signature.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash
  KeyId key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_sig{};  // covers sig followed by the trusted comment
};

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::uint8_t* data, std::size_t size);
inline std::string encode_base64(std::string_view s) {
  return encode_base64(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// A public-key file: an optional "untrusted comment:" line, then the key line.
std::optional<PublicKey> parse_public_key(std::string_view file_text);
// A signature file: "untrusted comment:", the signature line, "trusted
// comment:", the global signature line.
std::optional<Signature> parse_signature(std::string_view file_text);

enum class Verdict { Valid, WrongKey, Mismatch, Unreadable };

// Checks everything `in` yields against `sig` with `key`.
Verdict verify(std::istream& in, const Signature& sig, const PublicKey& key);

// Whether `key` made the signature's global signature, which covers its
// trusted comment (without needing the signed file).
bool trusted_comment_valid(const Signature& sig, const PublicKey& key);

// The value of the "version:" field of a trusted comment (fields are
// separated by tabs or blanks), or none.
std::optional<std::string> trusted_version(std::string_view trusted_comment);

}  // namespace norvane::minisign
