// The handler's SQLite connection: the database handle, a cache of prepared
// statements keyed by their SQL text, and statement execution.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mirror/codec.h"

namespace norvane::native_sql {

using mirror::Statement;
using mirror::StoreError;

// The error SQLite last reported on `db`: its message and extended code.
StoreError sqlite_error(sqlite3* db);

class Connection {
 public:
  static constexpr std::size_t kCacheCapacity = 64;

  // Opens `path` read-write, creating it, with URI names allowed and
  // SQLite's own connection mutex off (one thread uses it).
  static std::optional<Connection> open(const std::string& path, StoreError& error);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  // Executes every statement of `sql` in order.
  std::optional<StoreError> exec(const char* sql);

  // Guards the text, then executes it: a single prepared statement with its
  // values bound (rows discarded), or a script whose values are ignored.
  std::optional<StoreError> run(const Statement& statement);

  // Guards and executes one prepared statement whatever its `prepared`
  // byte says, appending the "rows" reply payload (column count, row
  // count, values) to `out`.
  std::optional<StoreError> rows(const Statement& statement, mirror::Writer& out);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  // A prepared statement taken out of the cache (or freshly prepared); it
  // goes back in when the lease ends. `stmt` is null for a text without
  // any statement.
  struct Lease;
  std::optional<StoreError> acquire(const std::string& sql, Lease& lease);
  void release(const std::string& sql, sqlite3_stmt* stmt);
  std::optional<StoreError> bind(sqlite3_stmt* stmt, const Statement& statement);
  void close();

  sqlite3* db_ = nullptr;
  // Most recently used first.
  std::list<std::pair<std::string, sqlite3_stmt*>> lru_;
  std::unordered_map<std::string_view, decltype(lru_)::iterator> index_;
};

}  // namespace norvane::native_sql
