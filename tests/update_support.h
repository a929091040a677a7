// Test helpers for the updater: minisign files made with libsodium, and the
// fake update feed (testing/update-feed) run as a child process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "minisign.h"

// POSIX leaves this declaration to the program; it is passed on so that node starts with our
// environment.
extern char** environ;

namespace norvane::testing {

// A new key pair for each object, with a random key id. Files made from two TestKeys therefore do
// not verify against each other.
struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char id[8];

  TestKey() {
    // A repeated sodium_init returns 1, so several keys can be made in one process; only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id, sizeof id);
  }

  std::string public_file() const {
    // The line holds 2 + 8 + 32 = 42 raw bytes. The lengths are given because id and key may
    // contain zero bytes.
    std::string line = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                       std::string(reinterpret_cast<const char*>(pk), 32);
    return "untrusted comment: minisign public key\n" + minisign::encode_base64(line) + "\n";
  }
  // Encodes the whole two-line file once more, so a reader has to decode twice to reach the key
  // bytes.
  std::string pubkey() const { return minisign::encode_base64(public_file()); }

  // A signature file for `message`; `prehashed` signs its BLAKE2b-512 hash.
  std::string sign_file(const std::string& message, bool prehashed = true,
                        const std::string& trusted = "timestamp:1\tfile:package") const {
    // BYTES_MAX is 64, the full BLAKE2b-512 length that prehashed signatures need.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    unsigned char sig[crypto_sign_BYTES];
    if (prehashed)
      crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
    else
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    // The second signature covers the first one plus the trusted comment, so changing that comment
    // alone breaks verification.
    std::string global_msg = std::string(reinterpret_cast<const char*>(sig), 64) + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk);
    // ED marks a signature of the hash, Ed one of the message itself; the tag must match the
    // branch taken above.
    std::string line = std::string(prehashed ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id), 8) +
                       std::string(reinterpret_cast<const char*>(sig), 64);
    return "untrusted comment: signature from test key\n" + minisign::encode_base64(line) +
           "\ntrusted comment: " + trusted + "\n" +
           minisign::encode_base64(global, sizeof global) + "\n";
  }
};

// The fake feed in a child process; it ends when its stdin closes.
class FeedProcess {
 public:
  // Returns only after the child has printed its first line or closed its output, so the feed
  // details are known by then. Check ok() before using them.
  explicit FeedProcess(const std::vector<std::string>& options) {
    auto script = std::filesystem::path(NORVANE_SOURCE_DIR) / "testing/update-feed/server.mjs";
    std::vector<std::string> argv = {"node", script.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<char*> args;
    // These pointers lead into argv, which must not grow or change from here until the spawn.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int in[2], out[2];
    // Close-on-exec keeps our pipe ends out of the child. If it held the write end of its own
    // stdin, closing ours would never give it end of file. The dup2 copies lose the flag and stay
    // open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    int rc = posix_spawnp(&pid_, "node", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // Kept open for the life of this object, because closing it is what tells the child to end.
    stdin_ = in[1];
    if (rc != 0) {
      // Nothing was started, so the destructor must find no pid to signal or wait for.
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // Parsing without exceptions turns a bad or empty line into a value that is no object, so feed
    // stays empty and ok() returns false.
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object()) {
      feed = j.value("feed", "");
      pubkey = j.value("pubkey", "");
      package_url = j.value("packageUrl", "");
    }
  }
  ~FeedProcess() {
    // Closing stdin asks the child to end, SIGTERM covers one that does not react, and waitpid
    // leaves no zombie behind.
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return !feed.empty(); }

  std::string feed, pubkey, package_url;

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
};

}  // namespace norvane::testing
