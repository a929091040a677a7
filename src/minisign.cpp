/*
 * Reads minisign key and signature files and checks data against them with libsodium. Both parsers
 * split the text into lines, decode the base64 ones and cut the bytes at fixed offsets into an
 * algorithm tag, a key id and the key or signature. verify then compares the key ids, checks the
 * file's signature and last the global signature over the trusted comment; Valid needs all three.
 * A trusted comment is therefore proven only after verify or trusted_comment_valid has accepted
 * it.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstring>

namespace norvane::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Includes the trailing blank, since the signed comment starts right after it.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kLegacyLimit = 1u << 30;  // unhashed signatures need the whole file in memory

// The static runs sodium_init once, even with several threads; its result 1, "already
// initialised", counts as ready too.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The views point into `text`, which must outlive them. "a\n\nb\n" gives "a", "" and "b": a final
// newline adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Without this break the last line would loop forever, because npos + 1 wraps to 0 and nothing
    // would be removed.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::uint8_t* from) {
  std::memcpy(out.data(), from, N);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  text = trim(text);
  // Room for the largest result: 56 characters get 45 bytes, and a 42-byte key fits.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character, so the end is compared to refuse trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  if (!sodium_ready()) return {};
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL, which is cut off here: one byte needs 5 and
  // leaves 4 characters.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<PublicKey> parse_public_key(std::string_view file_text) {
  for (auto line : lines(file_text)) {
    if (line.substr(0, kUntrusted.size()) == kUntrusted || trim(line).empty()) continue;
    auto bytes = decode_base64(line);
    // 2 tag bytes, 8 of key id and 32 of key make 42. The first line that is neither blank nor a
    // comment decides; later lines are not tried.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    PublicKey key;
    copy_into(key.key_id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
  }
  return std::nullopt;
}

std::optional<Signature> parse_signature(std::string_view file_text) {
  auto ls = lines(file_text);
  while (!ls.empty() && trim(ls.back()).empty()) ls.pop_back();
  if (ls.size() != 4 || ls[0].substr(0, kUntrusted.size()) != kUntrusted ||
      ls[2].substr(0, kTrusted.size()) != kTrusted)
    return std::nullopt;
  auto line = decode_base64(ls[1]);
  auto global = decode_base64(ls[3]);
  // 2 tag bytes, 8 of key id and 64 of signature make 74; the global signature is a bare 64.
  if (!line || line->size() != 74 || !global || global->size() != 64) return std::nullopt;
  Signature sig;
  if ((*line)[0] != 'E') return std::nullopt;
  if ((*line)[1] == 'D')
    sig.prehashed = true;
  else if ((*line)[1] != 'd')
    return std::nullopt;
  copy_into(sig.key_id, line->data() + 2);
  copy_into(sig.sig, line->data() + 10);
  // Kept untrimmed, since the global signature covers these exact bytes.
  sig.trusted_comment = std::string(ls[2].substr(kTrusted.size()));
  copy_into(sig.global_sig, global->data());
  return sig;
}

Verdict verify(std::istream& in, const Signature& sig, const PublicKey& key) {
  if (!sodium_ready()) return Verdict::Unreadable;
  if (sig.key_id != key.key_id) return Verdict::WrongKey;

  char buf[64 * 1024];
  bool file_ok;
  if (sig.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The last block is usually short and sets the fail bit, so gcount decides whether there is
    // still data: 150,000 bytes arrive as 65,536, 65,536 and 18,928.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf),
                                static_cast<unsigned long long>(in.gcount()));
    // End of file sets the eof and fail bits as a matter of course; only the bad bit means a read
    // error.
    if (in.bad()) return Verdict::Unreadable;
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    file_ok = crypto_sign_verify_detached(sig.sig.data(), hash, sizeof hash, key.key.data()) == 0;
  } else {
    std::vector<unsigned char> all;
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      all.insert(all.end(), buf, buf + in.gcount());
      if (all.size() > kLegacyLimit) return Verdict::Unreadable;
    }
    if (in.bad()) return Verdict::Unreadable;
    file_ok = crypto_sign_verify_detached(sig.sig.data(), all.data(), all.size(), key.key.data()) == 0;
  }
  if (!file_ok) return Verdict::Mismatch;
  return trusted_comment_valid(sig, key) ? Verdict::Valid : Verdict::Mismatch;
}

bool trusted_comment_valid(const Signature& sig, const PublicKey& key) {
  if (!sodium_ready() || sig.key_id != key.key_id) return false;
  // The signature bytes come first, which ties the comment to this one signature: a 20-byte
  // comment makes an 84-byte message.
  std::vector<unsigned char> global(sig.sig.begin(), sig.sig.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  return crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(), key.key.data()) == 0;
}

std::optional<std::string> trusted_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  std::size_t at = 0;
  while (at < comment.size()) {
    std::size_t end = comment.find_first_of("\t ", at);
    if (end == std::string_view::npos) end = comment.size();
    auto field = comment.substr(at, end - at);
    // "timestamp:1\tversion:1.2.3" gives "1.2.3"; a bare "version:" is passed over and the search
    // goes on.
    if (field.substr(0, kField.size()) == kField && field.size() > kField.size())
      return std::string(field.substr(kField.size()));
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace norvane::minisign
