// The native database handler behind the storage endpoint: it owns the one
// connection to "norvane.sqlite3" in the data folder and answers "open",
// "run", "rows" and "batch" on the storage thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/codec.h"
#include "mirror/handler.h"
#include "native_sql/connection.h"

namespace norvane::native_sql {

using mirror::Bytes;
using mirror::ByteView;

inline constexpr std::size_t kMaxRequestBytes = 268435456;  // 256 MiB, accepted
inline constexpr std::string_view kDatabaseFile = "norvane.sqlite3";

// 2n lowercase hexadecimal characters from the operating system's random
// source, or nothing when it fails.
std::optional<std::string> random_hex(std::size_t n);

// Creates `dir` and its missing parents, each with mode 0700 (narrowed by
// the umask), as folders a program makes for its own data should be.
// Returns the operating system's message on failure, else empty.
std::string make_private_dirs(const std::filesystem::path& dir);

class NativeStore final : public mirror::StorageHandler {
 public:
  explicit NativeStore(std::filesystem::path dir);

  const std::vector<std::string>& ops() const override;
  std::optional<Bytes> handle(std::string_view op, ByteView body) override;
  void close() override;

  // The current session; empty before the first successful "open".
  const std::string& session() const { return session_; }
  // The open connection, for checks by tests and fuzzing; null before "open".
  sqlite3* database() const { return connection_ ? connection_->handle() : nullptr; }

 private:
  Bytes open();
  std::optional<StoreError> start_connection();
  Bytes run(mirror::Reader& body);
  Bytes rows(mirror::Reader& body);
  Bytes batch(mirror::Reader& body);

  std::filesystem::path dir_;
  std::string session_;
  std::optional<Connection> connection_;
};

// Answers one request: the reply bytes, or nothing for an unknown operation.
inline std::optional<Bytes> handle_store_request(NativeStore& store, std::string_view op, ByteView body) {
  return store.handle(op, body);
}

}  // namespace norvane::native_sql
