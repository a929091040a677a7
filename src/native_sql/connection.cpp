/*
 * Runs the page's SQL on one SQLite connection, reusing compiled statements. run and rows first
 * pass the text through statement_allowed; prepared work then goes through acquire, bind and
 * stepping, with a Lease that resets the statement on every way out. The cache is a list in order
 * of use plus an index whose keys view the strings inside the list's nodes, so the two must change
 * together. Bound text and blobs are borrowed from the caller's Statement, which has to stay
 * unchanged until the Lease ends.
 */
#include "native_sql/connection.h"

#include <utility>

#include "native_sql/check.h"

namespace norvane::native_sql {

// Call it right after the failing call: later calls on the same handle may overwrite the message
// and code.
StoreError sqlite_error(sqlite3* db) {
  return StoreError{sqlite3_errmsg(db), sqlite3_extended_errcode(db), -1};
}

namespace {

StoreError refused() { return StoreError{"refused statement", 1, -1}; }

// True when `tail` holds nothing but white space and comments.
bool only_blank(sqlite3* db, const char* tail) {
  if (tail == nullptr || *tail == '\0') return true;
  sqlite3_stmt* next = nullptr;
  const char* rest = nullptr;
  if (sqlite3_prepare_v2(db, tail, -1, &next, &rest) != SQLITE_OK) return false;
  bool blank = next == nullptr;
  sqlite3_finalize(next);
  return blank;
}

}  // namespace

struct Connection::Lease {
  Connection* owner = nullptr;
  const std::string* sql = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Runs after a return value has been built, so an error message is copied before the reset can
  // change it. A null `stmt` needs no release.
  ~Lease() {
    if (owner != nullptr && stmt != nullptr) owner->release(*sql, stmt);
  }
};

std::optional<Connection> Connection::open(const std::string& path, StoreError& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                               SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually supplies a handle even when opening fails; it holds the message and must
    // still be closed.
    error = db != nullptr ? sqlite_error(db) : StoreError{sqlite3_errstr(rc), rc, -1};
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  sqlite3_extended_result_codes(db, 1);
  // SQL from the page must not reach native pointers or the file format
  // below the schema: the FTS3 tokenizer registration takes a raw function
  // table pointer, and defensive mode refuses writes to shadow tables, the
  // schema table and raw pages.
  int fts3_tokenizer = -1, defensive = -1;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &fts3_tokenizer) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || fts3_tokenizer != 0 ||
      defensive != 1) {
    error = StoreError{"could not restrict the database connection", SQLITE_ERROR, -1};
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  return Connection(db);
}

// Moving a list keeps its nodes in place, so the iterators and string views in index_ stay valid.
// The null handle left in `other` keeps its destructor from closing the database.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      lru_(std::move(other.lru_)),
      index_(std::move(other.index_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    lru_ = std::move(other.lru_);
    index_ = std::move(other.index_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  // The keys view strings owned by lru_, so the index goes first. Statements are finalized before
  // the handle is closed, which lets SQLite release the connection at once. Calling close() again
  // does nothing.
  index_.clear();
  for (auto& [sql, stmt] : lru_) sqlite3_finalize(stmt);
  lru_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Stops at the first failing statement; those before it have already run.
std::optional<StoreError> Connection::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return std::nullopt;
  StoreError e{message != nullptr ? message : sqlite3_errmsg(db_), sqlite3_extended_errcode(db_), -1};
  // The message was allocated by SQLite and is freed with its own function, after StoreError has
  // copied it.
  sqlite3_free(message);
  return e;
}

std::optional<StoreError> Connection::acquire(const std::string& sql, Lease& lease) {
  lease.owner = this;
  lease.sql = &sql;
  if (auto it = index_.find(sql); it != index_.end()) {
    // Moves the node to the front without invalidating the iterator stored in the index.
    lru_.splice(lru_.begin(), lru_, it->second);
    lease.stmt = it->second->second;
    return std::nullopt;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // The length includes the terminating zero, which spares SQLite a copy of the text.
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1), SQLITE_PREPARE_PERSISTENT,
                         &stmt, &tail) != SQLITE_OK)
    return sqlite_error(db_);
  // The lease stays without a statement and nothing is cached; callers must handle the null.
  if (stmt == nullptr) return std::nullopt;  // nothing but blanks and comments
  if (!only_blank(db_, tail)) {
    sqlite3_finalize(stmt);
    return StoreError{"Multiple statements provided", 1, -1};
  }
  lru_.emplace_front(sql, stmt);
  // The key views the list's own copy of the text, not the caller's string, which may be gone
  // before the next lookup.
  index_.emplace(lru_.front().first, lru_.begin());
  // The 65th distinct text evicts the least recently used one, never the one just added at the
  // front. Its index entry is erased while the key's string still exists.
  if (lru_.size() > kCacheCapacity) {
    index_.erase(lru_.back().first);
    sqlite3_finalize(lru_.back().second);
    lru_.pop_back();
  }
  lease.stmt = stmt;
  return std::nullopt;
}

// The reset ends the execution, so the statement holds no read open and can be bound again.
// Clearing drops the pointers into the caller's values. The result of the reset is ignored because
// it only repeats the last step's error.
void Connection::release(const std::string&, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

std::optional<StoreError> Connection::bind(sqlite3_stmt* stmt, const Statement& statement) {
  // SQLite reports the highest parameter number, so a text using only ?3 needs three values. A
  // text without a statement needs none, and passing values with it is an error.
  const int needed = stmt != nullptr ? sqlite3_bind_parameter_count(stmt) : 0;
  const auto got = statement.params.size();
  if (got != static_cast<std::size_t>(needed))
    return StoreError{"Wrong number of parameters passed to query. Got " + std::to_string(got) +
                          ", needed " + std::to_string(needed),
                      1, -1};
  for (int k = 1; k <= needed; ++k) {
    const auto& v = statement.params[static_cast<std::size_t>(k - 1)];
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 0:
        rc = sqlite3_bind_null(stmt, k);
        break;
      case 1:
        rc = sqlite3_bind_int64(stmt, k, std::get<1>(v));
        break;
      case 2:
        rc = sqlite3_bind_double(stmt, k, std::get<2>(v));
        break;
      case 3: {
        const auto& s = std::get<3>(v);
        // SQLITE_STATIC makes SQLite read the caller's bytes in place, without a copy.
        rc = sqlite3_bind_text64(stmt, k, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case 4: {
        const auto& b = std::get<4>(v);
        // An empty blob must stay a blob, not become NULL.
        rc = b.empty() ? sqlite3_bind_zeroblob(stmt, k, 0)
                       : sqlite3_bind_blob64(stmt, k, b.data(), b.size(), SQLITE_STATIC);
        break;
      }
    }
    if (rc != SQLITE_OK) return sqlite_error(db_);
  }
  return std::nullopt;
}

std::optional<StoreError> Connection::run(const Statement& statement) {
  if (!statement_allowed(statement.sql)) return refused();
  if (!statement.prepared) return exec(statement.sql.c_str());

  Lease lease;
  if (auto e = acquire(statement.sql, lease)) return e;
  if (auto e = bind(lease.stmt, statement)) return e;
  if (lease.stmt == nullptr) return std::nullopt;
  int rc;
  // Steps to the end even when rows appear, so the statement completes and late errors are seen.
  while ((rc = sqlite3_step(lease.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return sqlite_error(db_);
  return std::nullopt;
}

// On failure `out` may already hold zero counts and some values, so the caller must discard what
// was appended.
std::optional<StoreError> Connection::rows(const Statement& statement, mirror::Writer& out) {
  if (!statement_allowed(statement.sql)) return refused();

  Lease lease;
  if (auto e = acquire(statement.sql, lease)) return e;
  if (auto e = bind(lease.stmt, statement)) return e;
  sqlite3_stmt* stmt = lease.stmt;
  // Both counts are filled in after stepping: a cached statement is
  // prepared again by its first step when the schema changed, and its
  // columns may change with it (SELECT * after ALTER TABLE).
  const std::size_t counts_at = out.size();
  out.u32(0);
  out.u32(0);
  // A blank text succeeds with zero columns and zero rows.
  if (stmt == nullptr) return std::nullopt;

  std::uint32_t rows = 0;
  int columns = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (rows++ == 0) columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          out.u8(1);
          out.i64(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          out.u8(2);
          out.f64(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT: {
          // The text is fetched before its byte count, so that the count refers to the UTF-8 form.
          auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          out.u8(3);
          out.text(std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
          break;
        }
        case SQLITE_BLOB: {
          auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, c));
          auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
          out.u8(4);
          // SQLite returns a null pointer for an empty blob; it is still written as a blob, with
          // length 0.
          out.blob(p != nullptr ? mirror::ByteView(p, n) : mirror::ByteView());
          break;
        }
        default:
          out.u8(0);
          break;
      }
    }
  }
  if (rc != SQLITE_DONE) return sqlite_error(db_);
  // A result without rows still reports its columns, read after the step like the others.
  if (rows == 0) columns = sqlite3_column_count(stmt);
  out.patch_u32(counts_at, static_cast<std::uint32_t>(columns));
  out.patch_u32(counts_at + 4, rows);
  return std::nullopt;
}

}  // namespace norvane::native_sql
