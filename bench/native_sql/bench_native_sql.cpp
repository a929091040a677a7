// Run: cmake --build build/store-dev --target bench_native_sql && build/store-dev/bench/bench_native_sql
//
// The native database handler against a raw SQLite connection with the same
// pragmas, on the same kind of file, side by side in one run:
//   - "batch": BEGIN IMMEDIATE, N parameterised inserts, COMMIT as one request
//   - "run"/"rows": one small statement per request
//   - the same "run" through the endpoint (queue and storage thread)
// Bodies are encoded up front, as the page's worker sends them; the handler
// side times decoding, the guard, the statement cache, binding and SQLite.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app_context.h"
#include "mirror/codec.h"
#include "mirror/endpoint.h"
#include "native_sql/store.h"

using namespace norvane;
using mirror::Bytes;
using mirror::SqlValue;
using mirror::Statement;
using Clock = std::chrono::steady_clock;

namespace {

// One string serves both sides, so they start from the same tables. The closing INSERT puts back
// the 'counter' row, which kUpdate and kSelect need: an UPDATE that matches no row still ends in
// SQLITE_DONE and would be timed as if it had written something.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS doc_update (id INTEGER PRIMARY KEY, doc TEXT NOT NULL, "
    "data BLOB NOT NULL, at INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "INSERT OR REPLACE INTO meta VALUES ('counter', '0');";
// The id is left out, so SQLite assigns one and the same batch can be inserted repeatedly without
// a key conflict.
const char* kInsert = "INSERT INTO doc_update (doc, data, at) VALUES (?, ?, ?)";
const char* kUpdate = "UPDATE meta SET value = ? WHERE key = 'counter'";
const char* kSelect = "SELECT value FROM meta WHERE key = ?";

// The process id keeps parallel runs apart. Clearing the path first matters when an earlier
// process had the same id and left its databases behind.
std::filesystem::path temp_dir(const char* name) {
  auto p = std::filesystem::temp_directory_path() / ("nv-bench-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper of
// the two middle values: 60 samples give index 30, the 31st smallest. The vector must not be
// empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double time_us(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Ends the whole process on failure, because a step that failed early would otherwise be reported
// as a fast one.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark step failed: %s\n", what);
    std::exit(1);
  }
}

// Gives 48 equal bytes holding the low byte of i, so i = 300 fills them with 44.
Bytes payload(int i) { return Bytes(48, static_cast<std::uint8_t>(i)); }

// ---- the handler ----

struct HandlerSide {
  native_sql::NativeStore store;
  std::string session;

  // The order is fixed: the open reply supplies the session, and the schema request after it
  // already has to carry that session.
  explicit HandlerSide(const std::filesystem::path& dir) : store(dir) {
    Bytes open = store.handle("open", {}).value();
    auto reply = mirror::read_reply(open);
    check(reply.ok, "open");
    session = mirror::read_open_reply(reply.payload)->session;
    call("run", mirror::statement_request(session, Statement{false, kSchema, {}}));
  }
  // A first reply byte of 0 means success. This check runs inside the timed calls, and a failure
  // exits with the operation's name.
  void call(const char* op, const Bytes& body) {
    Bytes reply = store.handle(op, body).value();
    check(!reply.empty() && reply[0] == 0, op);
  }
  // Encodes n + 2 statements into one request. The body contains this object's session, so it
  // belongs to this handler. RawSide::batch derives its values in the same way: n = 10, round = 2,
  // i = 3 gives document p3 and a time offset of 23.
  Bytes batch_body(int n, int round) const {
    std::vector<Statement> tx = {Statement{false, "BEGIN IMMEDIATE", {}}};
    for (int i = 0; i < n; ++i)
      tx.push_back(Statement{true, kInsert, {std::string("ws:abc:page:p") + std::to_string(i % 7), payload(i),
                                             std::int64_t{1700000000000} + round * n + i}});
    tx.push_back(Statement{false, "COMMIT", {}});
    return mirror::batch_request(session, tx);
  }
};

// ---- raw SQLite, same pragmas ----

struct RawSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* select = nullptr;

  explicit RawSide(const std::filesystem::path& dir) {
    // SQLITE_OPEN_NOMUTEX drops the connection's own locking, so this object must not be used by
    // two threads at once. The benchmark calls it from the main thread only.
    check(sqlite3_open_v2((dir / "raw.sqlite3").c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK,
          "raw open");
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                 "PRAGMA journal_size_limit = 4194304; PRAGMA foreign_keys = OFF;",
                 nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // The tables must exist before the statements below are prepared, since preparing resolves
    // table and column names.
    check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK, "raw schema");
    // The persistent flag tells SQLite that the statement will be kept and reused for a long time.
    sqlite3_prepare_v3(db, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    sqlite3_prepare_v3(db, kUpdate, -1, SQLITE_PREPARE_PERSISTENT, &update, nullptr);
    sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
  }
  ~RawSide() {
    // Statements are finalized before the connection, because sqlite3_close_v2 keeps a connection
    // alive while statements on it remain. Finalizing a null pointer does nothing.
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
  }
  // Writes the same rows as batch_body, with one prepared statement reused for each row. The
  // strings and blobs are built inside the timed call.
  void batch(int n, int round) {
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK, "raw begin");
    for (int i = 0; i < n; ++i) {
      std::string doc = std::string("ws:abc:page:p") + std::to_string(i % 7);
      Bytes data = payload(i);
      // SQLITE_TRANSIENT makes SQLite copy the bytes. The binding outlasts this pass of the loop,
      // while doc and data do not.
      sqlite3_bind_text64(insert, 1, doc.data(), doc.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      sqlite3_bind_blob64(insert, 2, data.data(), data.size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, std::int64_t{1700000000000} + round * n + i);
      check(sqlite3_step(insert) == SQLITE_DONE, "raw insert");
      // Without the reset, the next row's bind calls would be refused, as a stepped statement
      // accepts no new values.
      sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "raw commit");
  }
  // No BEGIN surrounds the step, so SQLite wraps the update in its own transaction and the time
  // includes a commit.
  void update_once(int i) {
    std::string v = std::to_string(i);
    sqlite3_bind_text64(update, 1, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    check(sqlite3_step(update) == SQLITE_DONE, "raw update");
    sqlite3_reset(update);
  }
  void select_once() {
    // SQLITE_STATIC avoids a copy and is allowed because the literal lives as long as the program.
    sqlite3_bind_text(select, 1, "counter", -1, SQLITE_STATIC);
    int rc;
    // The key is the primary key, so at most one row arrives; stepping on to SQLITE_DONE completes
    // the query.
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      volatile auto p = sqlite3_column_text(select, 0);
      (void)p;
    }
    check(rc == SQLITE_DONE, "raw select");
    sqlite3_reset(select);
  }
};

struct Row {
  // Not owned: the text must live until the rows are printed at the end of main.
  const char* name;
  double subject_us;
  double raw_us;
  int per;  // statements per timed unit
};

// With handler 30, raw 20 and per 10 this prints a ratio of 1.50x, 10.00 us extra per request and
// 1.00 us per statement. A negative extra means the handler was faster.
void print(const Row& r) {
  std::printf("%-34s handler %9.2f us   raw %9.2f us   ratio %5.2fx   extra %7.2f us/request, %5.2f us/statement\n",
              r.name, r.subject_us, r.raw_us, r.subject_us / r.raw_us, r.subject_us - r.raw_us,
              (r.subject_us - r.raw_us) / r.per);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come to at least 1, because median needs a sample.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 60;
  auto dir = temp_dir("native-sql");
  std::vector<Row> results;
  {
    // The enclosing block closes both databases before the endpoint part starts and before the
    // directory is removed.
    HandlerSide handler(dir / "handler");
    RawSide raw(dir);

    for (int n : {10, 100, 1000}) {
      std::vector<Bytes> bodies;
      for (int r = 0; r < rounds; ++r) bodies.push_back(handler.batch_body(n, r));
      std::vector<double> a, b;
      // Rounds -3 to -1 all map to k = 0, so body 0 is sent four times in total and only its last
      // run is recorded.
      for (int r = -3; r < rounds; ++r) {  // three warm-up rounds
        int k = std::max(r, 0);
        // Both sides run back to back in each round, so a change in machine load affects both sets
        // of samples.
        double ta = time_us([&] { handler.call("batch", bodies[k]); });
        double tb = time_us([&] { raw.batch(n, k); });
        if (r >= 0) a.push_back(ta), b.push_back(tb);
      }
      // Static because each Row keeps only a c_str() pointer, which is read after this block has
      // ended.
      static std::string names[3];
      std::string& name = names[n == 10 ? 0 : n == 100 ? 1 : 2];
      name = "batch of " + std::to_string(n) + " inserts";
      results.push_back({name.c_str(), median(a), median(b), n});
    }

    // Single statements are short, so they get twenty times as many samples: 1200 for the default
    // 60 rounds.
    const int singles = rounds * 20;
    std::vector<Bytes> updates;
    for (int i = 0; i < singles; ++i)
      updates.push_back(mirror::statement_request(handler.session,
                                                  Statement{true, kUpdate, {std::to_string(i)}}));
    Bytes select = mirror::statement_request(handler.session, Statement{true, kSelect, {std::string("counter")}});
    std::vector<double> ua, ub, sa, sb;
    for (int i = 0; i < singles; ++i) {
      ua.push_back(time_us([&] { handler.call("run", updates[i]); }));
      ub.push_back(time_us([&] { raw.update_once(i); }));
      sa.push_back(time_us([&] { handler.call("rows", select); }));
      sb.push_back(time_us([&] { raw.select_once(); }));
    }
    results.push_back({"run: one UPDATE (own transaction)", median(ua), median(ub), 1});
    results.push_back({"rows: one indexed SELECT", median(sa), median(sb), 1});
  }

  // Through the endpoint: the main-thread checks, the queue and the hop to
  // the storage thread, against calling the handler directly.
  {
    auto endpoint = mirror::start_endpoint(dir / "endpoint");
    std::string secret = mirror::storage_connection(*endpoint)["secret"];
    // Turns the callback interface into a blocking call. The callback refers to the local promise,
    // and f.get() holds this frame until the reply body has been set.
    auto post = [&](const char* op, Bytes body) {
      shell::SchemeRequest req;
      req.method = "POST";
      req.path = std::string("/") + op;
      req.headers.add("Origin", AppContext::kOrigin);
      req.headers.add("x-qv-secret", secret);
      req.body = std::move(body);
      std::promise<Bytes> done;
      auto f = done.get_future();
      mirror::handle_request(endpoint, std::move(req), [&](shell::SchemeResponse r) { done.set_value(std::move(r.body)); });
      return f.get();
    };
    Bytes open = post("open", {});
    std::string session = mirror::read_open_reply(mirror::read_reply(open).payload)->session;
    post("run", mirror::statement_request(session, Statement{false, kSchema, {}}));
    HandlerSide direct(dir / "direct");
    // The query is the same but each store has its own session, so it is encoded once for each.
    Bytes via = mirror::statement_request(session, Statement{true, kSelect, {std::string("counter")}});
    Bytes here = mirror::statement_request(direct.session, Statement{true, kSelect, {std::string("counter")}});
    std::vector<double> ea, eb;
    for (int i = 0; i < rounds * 20; ++i) {
      ea.push_back(time_us([&] { check(post("rows", via)[0] == 0, "endpoint rows"); }));
      eb.push_back(time_us([&] { direct.call("rows", here); }));
    }
    // Stopped while its directory still exists; the removal comes at the end of main.
    mirror::stop_endpoint(*endpoint);
    // The hop is the difference of the two medians, not the median of paired differences: 25 and
    // 10 give 15.
    std::printf("%-34s endpoint %8.2f us   handler %5.2f us   hop %.2f us\n", "rows via queue and storage thread",
                median(ea), median(eb), median(ea) - median(eb));
  }

  for (const auto& r : results) print(r);
  std::filesystem::remove_all(dir);
  return 0;
}
