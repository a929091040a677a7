/*
 * Turns encoded storage requests into SQLite work on one connection and encodes each outcome as
 * reply bytes. handle checks the operation name and the size, then "open" builds the connection
 * when there is none and hands out a fresh session token. The other operations must carry that
 * token as the first text of their body; the same Reader then goes on to run, rows or batch, which
 * read from where the token ended. close drops the connection but leaves session_ as it is, so
 * until the next open it is the connection test in handle that refuses requests.
 */
#include "native_sql/store.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "native_sql/check.h"

namespace norvane::native_sql {

namespace {

StoreError message_error(std::string message) { return StoreError{std::move(message), 1, -1}; }

Bytes reply(const std::optional<StoreError>& error) {
  return error ? mirror::error_reply(*error) : mirror::ok_reply();
}

// The page's own pragmas are refused; these are the handler's, set before
// the authorizer is installed.
constexpr const char* kSetupPragmas[] = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_size_limit = 4194304",
    "PRAGMA foreign_keys = OFF",
    // Deleted content is overwritten: a locked device keeps no plain copy of encrypted pages in free pages.
    "PRAGMA secure_delete = ON",
};

constexpr const char* kCreateNativeState =
    "CREATE TABLE IF NOT EXISTS native_state ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), store_id TEXT NOT NULL)";

}  // namespace

std::optional<std::string> random_hex(std::size_t n) {
  std::vector<unsigned char> buf(n);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // resumes at filled until n bytes are in.
  while (filled < n) {
    ssize_t got = getrandom(buf.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: the byte 0xA7 becomes "a7".
    out[2 * i] = kHex[buf[i] >> 4];
    out[2 * i + 1] = kHex[buf[i] & 0xF];
  }
  return out;
}

std::string make_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path prefix;
  // For "/a/b" the prefixes are "/", "/a" and "/a/b". A folder that already exists is accepted and
  // keeps the mode it has.
  for (const auto& part : dir) {
    prefix /= part;
    if (mkdir(prefix.c_str(), 0700) == 0) continue;
    int err = errno;
    struct stat st;
    if (err == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // Here the name is taken by something that is not a folder, so the message says that instead
    // of "file exists".
    if (err == EEXIST) err = ENOTDIR;
    return std::system_category().message(err) + ": " + prefix.string();
  }
  return {};
}

NativeStore::NativeStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

const std::vector<std::string>& NativeStore::ops() const {
  static const std::vector<std::string> kOps = {"open", "run", "rows", "batch"};
  return kOps;
}

void NativeStore::close() { connection_.reset(); }

std::optional<Bytes> NativeStore::handle(std::string_view op, ByteView body) {
  const auto& known = ops();
  if (std::find(known.begin(), known.end(), op) == known.end()) return std::nullopt;
  if (body.size() > kMaxRequestBytes) return mirror::error_reply(message_error("request too large"));
  if (op == "open") return open();  // the body is ignored

  mirror::Reader reader(body);
  std::string session;
  if (!reader.text(session)) return mirror::error_reply(reader.error());
  // Before the first open session_ is empty and would equal an empty token in a request, hence the
  // separate test.
  if (session_.empty() || session != session_ || !connection_)
    return mirror::error_reply(message_error("stale session"));

  if (op == "run") return run(reader);
  if (op == "rows") return rows(reader);
  // Relies on the check against ops() above: a name added there without its own line here would
  // run as a batch.
  return batch(reader);
}

std::optional<StoreError> NativeStore::start_connection() {
  if (auto err = make_private_dirs(dir_); !err.empty()) return message_error(err);
  StoreError error;
  // The connection stays local until every setup step has worked. A failure drops it and leaves
  // connection_ empty, so the next open starts again from the beginning.
  auto conn = Connection::open((dir_ / kDatabaseFile).string(), error);
  if (!conn) return error;
  for (const char* pragma : kSetupPragmas)
    if (auto e = conn->exec(pragma)) return e;
  // A statement that meets another connection's lock waits up to 5000 ms before it fails as busy.
  if (sqlite3_busy_timeout(conn->handle(), 5000) != SQLITE_OK) return sqlite_error(conn->handle());
  // The statement cache holds Connection::kCacheCapacity (64) entries.
  if (auto e = conn->exec(kCreateNativeState)) return e;
  if (sqlite3_set_authorizer(conn->handle(), authorize, nullptr) != SQLITE_OK)
    return sqlite_error(conn->handle());
  connection_ = std::move(conn);
  return std::nullopt;
}

// Calling this again keeps the connection and the store id but replaces the session, which makes
// the earlier token stale.
Bytes NativeStore::open() {
  if (!connection_) {
    if (auto e = start_connection()) return mirror::error_reply(*e);
  }
  sqlite3* db = connection_->handle();

  // A transaction left open by an earlier session is discarded.
  if (sqlite3_get_autocommit(db) == 0) {
    if (auto e = connection_->exec("ROLLBACK")) return mirror::error_reply(*e);
  }

  std::string store_id;
  {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT store_id FROM native_state WHERE id = 1", -1, &stmt, nullptr) !=
        SQLITE_OK)
      return mirror::error_reply(sqlite_error(db));
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // The text belongs to the statement, so it is copied before the finalize below frees it.
      store_id.assign(p != nullptr ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return mirror::error_reply(sqlite_error(db));
    // No row means a first use: 16 random bytes become a 32-character id, stored so that later
    // opens return the same one.
    if (rc == SQLITE_DONE) {
      auto made = random_hex(16);
      if (!made) return mirror::error_reply(message_error("no random numbers"));
      store_id = *made;
      if (sqlite3_prepare_v2(db, "INSERT INTO native_state (id, store_id) VALUES (1, ?)", -1, &stmt,
                             nullptr) != SQLITE_OK)
        return mirror::error_reply(sqlite_error(db));
      sqlite3_bind_text(stmt, 1, store_id.c_str(), static_cast<int>(store_id.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(stmt);
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE) return mirror::error_reply(sqlite_error(db));
    }
  }

  auto session = random_hex(8);
  if (!session) return mirror::error_reply(message_error("no random numbers"));
  // Assigned last, so an open that fails on the way leaves the earlier token in place.
  session_ = *session;
  return mirror::open_reply(session_, store_id);
}

Bytes NativeStore::run(mirror::Reader& body) {
  Statement statement;
  if (!body.statement(statement)) return mirror::error_reply(body.error());
  return reply(connection_->run(statement));
}

Bytes NativeStore::rows(mirror::Reader& body) {
  Statement statement;
  if (!body.statement(statement)) return mirror::error_reply(body.error());
  mirror::Writer out;
  // The leading zero byte precedes the rows. On an error the whole writer is dropped, so no partly
  // written result reaches the caller.
  out.u8(0);
  if (auto e = connection_->rows(statement, out)) return mirror::error_reply(*e);
  return out.take();
}

// Statements are decoded and run one at a time, with no transaction opened here. If the third of
// five fails, the reply carries index 2, the first two have already run and the last two are not
// read. A count of 0 gives the ok reply.
Bytes NativeStore::batch(mirror::Reader& body) {
  std::int32_t count;
  if (!body.count(count)) return mirror::error_reply(body.error());
  Statement statement;
  for (std::int32_t i = 0; i < count; ++i) {
    std::optional<StoreError> error;
    if (!body.statement(statement)) {
      error = body.error();
    } else {
      error = connection_->run(statement);
    }
    if (error) {
      error->index = i;
      return mirror::error_reply(*error);
    }
  }
  return mirror::ok_reply();
}

}  // namespace norvane::native_sql
