/*
 * Runs the storage self-test next to the working program. The endpoint's recorder feeds operation
 * names into one shared log, while a detached thread keeps opening the database read-only and
 * weighs what it finds against the log's quiet time. The outcome becomes a JSON report and an exit
 * status, and the process is then ended, by way of the main loop if that still answers.
 * init_op_log has to come before start_smoke_runner, which does nothing without a log.
 */
#include "smoke.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "lib.h"
#include "mirror/endpoint.h"
#include "shell/app.h"

namespace norvane::smoke {

namespace {

// Guards the pointer below, not the log's contents, which have a mutex of their own.
std::mutex g_log_mu;
std::shared_ptr<OpLog> g_log;

// One read-only look at the store; none when any step fails.
struct Poll {
  std::optional<std::string> store_id;
  TableCounts rows;
};

// A table name cannot be bound as an SQL parameter, so it is joined into the text; pass fixed
// names only. A missing table already fails in the prepare step and gives none.
std::optional<std::int64_t> count_rows(sqlite3* db, const char* table) {
  std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> n;
  if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

std::optional<Poll> poll_store(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand out a handle even when opening fails, so the closer is in place before the
  // result is tested. Statements must be finalized before it runs, because sqlite3_close refuses a
  // connection that still has some.
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close(db); }
  } closer{db};
  if (rc != SQLITE_OK) return std::nullopt;
  sqlite3_busy_timeout(db, 2000);

  Poll poll;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT store_id FROM native_state WHERE id = 1", -1, &stmt, nullptr) != SQLITE_OK)
    return std::nullopt;
  // No row, or a NULL id, is still a successful look, just one without a store id. Other results,
  // such as a database still locked after the 2 s wait, discard the look.
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
    poll.store_id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;

  // The two arrays run in parallel: a name and the pointer for its count must keep the same
  // position.
  std::int64_t* targets[] = {&poll.rows.doc_update, &poll.rows.doc_snapshot, &poll.rows.blob, &poll.rows.meta};
  const char* tables[] = {"doc_update", "doc_snapshot", "blob", "meta"};
  for (int i = 0; i < 4; ++i) {
    auto n = count_rows(db, tables[i]);
    if (!n) return std::nullopt;
    *targets[i] = *n;
  }
  return poll;
}

}  // namespace

// The quiet time starts at construction, so a log that never records anything also becomes quiet.
OpLog::OpLog() : last_(std::chrono::steady_clock::now()) {}

void OpLog::record(std::string_view op) {
  std::lock_guard lock(mu_);
  ops_.emplace(op);
  last_ = std::chrono::steady_clock::now();
}

// The cast cuts off fractions: 2.9 s since the last operation reads as 2, which is not yet enough
// for a quiet limit of 3.
OpLog::Snapshot OpLog::snapshot() const {
  std::lock_guard lock(mu_);
  return {std::vector<std::string>(ops_.begin(), ops_.end()),
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - last_)};
}

std::optional<std::string> smoke_report_path(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--smoke") continue;
    if (i + 1 < args.size() && !args[i + 1].empty()) return args[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

void init_op_log() {
  {
    std::lock_guard lock(g_log_mu);
    if (!g_log) g_log = std::make_shared<OpLog>();
  }
  // Hooked up after the lock is released, since the recorder takes the same non-recursive mutex
  // through op_log.
  mirror::set_storage_op_recorder([](std::string_view op) { record_storage_op(op); });
}

// Returns a shared copy, so a caller can go on using the log after the lock is gone.
std::shared_ptr<OpLog> op_log() {
  std::lock_guard lock(g_log_mu);
  return g_log;
}

bool smoke_requested() { return op_log() != nullptr; }

void record_storage_op(std::string_view op) {
  if (auto log = op_log()) log->record(op);
}

SmokeReport run_smoke_check(const OpLog& log, const std::filesystem::path& data_dir, SmokeTiming timing) {
  const auto start = std::chrono::steady_clock::now();
  const auto file = data_dir / "norvane.sqlite3";
  SmokeReport report;
  while (true) {
    // Sleeping comes first, and the limit is tested only after a look, so at least one look is
    // made even with a limit of zero.
    std::this_thread::sleep_for(timing.poll);
    auto poll = poll_store(file);
    auto seen = log.snapshot();
    // Each round overwrites these fields. After a timeout the report therefore shows the last
    // look, with zero counts if that look failed.
    report.ops = std::move(seen.ops);
    report.store_id = poll ? poll->store_id : std::nullopt;
    report.rows = poll ? poll->rows : TableCounts{};
    // All three must hold in the same round: a complete look, a store id, and enough quiet time.
    report.ok = poll && poll->store_id && seen.quiet >= timing.quiet;
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (report.ok || waited >= timing.limit) break;
  }
  report.error = report.ok ? std::nullopt
                           : std::optional<std::string>("timed out after " + std::to_string(timing.limit.count()) + " s");
  report.elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return report;
}

nlohmann::ordered_json report_json(const SmokeReport& r) {
  using ojson = nlohmann::ordered_json;
  ojson j = ojson::object();
  j["ok"] = r.ok;
  j["ops"] = r.ops;
  j["storeId"] = r.store_id ? ojson(*r.store_id) : ojson(nullptr);
  j["seq"] = nullptr;
  j["rows"] = ojson{{"doc_update", r.rows.doc_update},
                    {"doc_snapshot", r.rows.doc_snapshot},
                    {"blob", r.rows.blob},
                    {"meta", r.rows.meta}};
  j["elapsedMs"] = r.elapsed_ms;
  j["error"] = r.error ? ojson(*r.error) : ojson(nullptr);
  return j;
}

int write_smoke_report(const std::filesystem::path& path, const SmokeReport& report) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8; the report then shrinks to an empty object,
    // while the exit status still follows the check.
    text = report_json(report).dump(2);
  } catch (...) {
    text = "{}";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  out << text << '\n';
  // Closing before the test brings out errors that appear only when buffered data is written.
  out.close();
  if (!out) return 1;
  return report.ok ? 0 : 1;
}

void start_smoke_runner(std::string report_path, std::filesystem::path data_dir) {
  auto log = op_log();
  if (!log) return;
  try {
    // The thread holds its own share of the log and its own copies of the paths, because it
    // outlives this call.
    std::thread([log, report_path = std::move(report_path), data_dir = std::move(data_dir)] {
      int status = write_smoke_report(report_path, run_smoke_check(*log, data_dir));
      // End through the shell so the usual exit steps run; should the main
      // loop be stuck, end anyway.
      shell::App::post_main([status] {
        if (auto* app = current_app()) app->exit(status);
        std::_Exit(status);
      });
      std::this_thread::sleep_for(std::chrono::seconds(5));
      // _Exit does not flush the C streams, so that is done by hand.
      std::fflush(nullptr);
      std::_Exit(status);
    }).detach();
  } catch (...) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
}

SmokeReport beside_instance_report(const std::string& bus_name) {
  SmokeReport report;
  report.ok = false;
  report.error = "Another Norvane instance is running (it owns " + bus_name +
                 "), so the self-test did not run: it needs the database to itself. Close Norvane and try again.";
  return report;
}

}  // namespace norvane::smoke
