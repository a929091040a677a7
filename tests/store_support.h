// Shared helpers of the storage tests: temporary folders and a client that
// speaks the storage wire format to a handler.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mirror/codec.h"
#include "mirror/handler.h"

namespace norvane::testing {

using mirror::Bytes;
using mirror::SqlValue;
using mirror::Statement;

// Owns a fresh folder for one test. Databases in it should be closed before it goes out of scope,
// since the destructor deletes everything inside.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "nv-store-XXXXXX").string();
    // mkdtemp replaces the X's in place and returns a pointer into templ, so the path is copied
    // while templ is still alive.
    char* made = mkdtemp(templ.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    // With an error_code a failed removal is ignored; the other overload could throw out of the
    // destructor and end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The flag separates a single prepared statement, which can carry parameters, from a script, which
// has none.
inline Statement prepared(std::string sql, std::vector<SqlValue> params = {}) {
  return Statement{true, std::move(sql), std::move(params)};
}
inline Statement script(std::string sql) { return Statement{false, std::move(sql), {}}; }

// Talks to a handler the way the page's worker does.
struct Client {
  // Keeps only a reference, so the handler must outlive the client.
  explicit Client(mirror::StorageHandler& h, std::string s = {}) : handler(h), session(std::move(s)) {}

  mirror::StorageHandler& handler;
  std::string session;
  std::string store_id;

  mirror::Reply send(std::string_view op, const Bytes& body) {
    // When the handler gives no answer, empty bytes go to read_reply. The raw reply stays in last
    // for tests that look at the bytes.
    last = handler.handle(op, body).value_or(Bytes{});
    return mirror::read_reply(last);
  }
  // Call this before the other requests unless a session was given to the constructor, since they
  // send the stored one. A failed open leaves session and store_id as they were.
  mirror::Reply open() {
    auto r = send("open", {});
    if (r.ok) {
      auto o = mirror::read_open_reply(r.payload);
      if (o) session = o->session, store_id = o->store_id;
    }
    return r;
  }
  mirror::Reply run(const Statement& s) { return send("run", mirror::statement_request(session, s)); }
  mirror::Reply batch(const std::vector<Statement>& s) {
    return send("batch", mirror::batch_request(session, s));
  }
  // The rows of a query; fails the test on an error reply.
  std::vector<std::vector<SqlValue>> rows(const Statement& s) {
    auto r = send("rows", mirror::statement_request(session, s));
    EXPECT_TRUE(r.ok) << r.error.message;
    if (!r.ok) return {};
    auto rows = mirror::read_rows_reply(r.payload);
    EXPECT_TRUE(rows.has_value());
    return rows ? rows->rows : std::vector<std::vector<SqlValue>>{};
  }
  // Returns -1 when the query gave no rows, so a failure cannot pass for an empty table. The table
  // name goes into the SQL as it is.
  std::int64_t count(const std::string& table) {
    auto r = rows(prepared("SELECT COUNT(*) FROM " + table));
    return r.empty() ? -1 : std::get<std::int64_t>(r[0][0]);
  }

  Bytes last;
};

}  // namespace norvane::testing
