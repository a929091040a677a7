/*
 * Tests the storage self-test from its command line option to the report it writes. A test builds
 * a small SQLite store, fills an OpLog as the page's requests would, and passes both to
 * run_smoke_check. That returns a SmokeReport, which write_smoke_report turns into JSON and an
 * exit code: 0 for a pass, 1 for a failed check or an unwritable file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "smoke.h"

using namespace norvane;
using namespace norvane::smoke;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Tag and pid name the folder, so the same name can return within a process; whatever is left
// under it is removed first. Files inside must be closed before the destructor deletes them.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    path = fs::temp_directory_path() / ("nv-smoke-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  // A failed ASSERT only leaves this helper, so make_store goes on with its next statement
  // although the test is already marked as failed.
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// A store as the page leaves it: the native table with its id and the four
// tables the check counts.
void make_store(const fs::path& dir, bool with_id = true) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "norvane.sqlite3").c_str(), &db), SQLITE_OK);
  // WAL mode is stored in the database file, so later connections find it as well.
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "CREATE TABLE native_state (id INTEGER PRIMARY KEY, store_id TEXT)");
  // Without this row native_state exists but is empty, which is the case of a store that has no id
  // yet.
  if (with_id) exec(db, "INSERT INTO native_state VALUES (1, '0123456789abcdef0123456789abcdef')");
  // The row counts are 3, 1, 0 and 2, different for each table, so a mix-up in the report would
  // show.
  exec(db, "CREATE TABLE doc_update (id INTEGER); INSERT INTO doc_update VALUES (1), (2), (3);");
  exec(db, "CREATE TABLE doc_snapshot (id INTEGER); INSERT INTO doc_snapshot VALUES (1);");
  exec(db, "CREATE TABLE blob (id INTEGER)");
  exec(db, "CREATE TABLE meta (k TEXT); INSERT INTO meta VALUES ('schema_version'), ('local_user');");
  sqlite3_close(db);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The second value is the quiet time needed, here none, and the third is the limit after which the
// check gives up.
const SmokeTiming kFast{50ms, 0s, 1s};

}  // namespace

TEST(StorageSelfTest, ReportPathIsTheArgumentAfterTheFirstSmoke) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {{"norvane", "--smoke", "/tmp/r.json"}, "/tmp/r.json"},
      {{"norvane", "--automation", "--smoke", "r.json", "--smoke", "other.json"}, "r.json"},
      {{"norvane", "--smoke"}, std::nullopt},
      {{"norvane", "--smoke", ""}, std::nullopt},
      {{"norvane", "--smoke=r.json"}, std::nullopt},
      {{"--smoke", "r.json"}, std::nullopt},  // the program name is never the option
      {{"norvane"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(smoke_report_path(c.args), c.path) << ::testing::PrintToString(c.args);
}

TEST(StorageSelfTest, PassesOnAQuietStoreWithItsId) {
  TempDir dir("pass");
  make_store(dir.path);
  OpLog log;
  // Six records with repeats: the report must list each operation once and in sorted order, so
  // rows and open appear a single time.
  for (const char* op : {"rows", "open", "batch", "run", "rows", "open"}) log.record(op);
  auto report = run_smoke_check(log, dir.path, kFast);
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.ops, (std::vector<std::string>{"batch", "open", "rows", "run"}));
  EXPECT_EQ(report.store_id, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(report.rows.doc_update, 3);
  EXPECT_EQ(report.rows.doc_snapshot, 1);
  EXPECT_EQ(report.rows.blob, 0);
  EXPECT_EQ(report.rows.meta, 2);
  EXPECT_FALSE(report.error);

  auto path = dir.path / "report.json";
  // The old text is not JSON, so anything left of it would make the parse below fail.
  std::ofstream(path) << "an older, longer report that must be replaced entirely";
  EXPECT_EQ(write_smoke_report(path, report), 0);
  auto j = nlohmann::ordered_json::parse(read_file(path));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "ops", "storeId", "seq", "rows", "elapsedMs", "error"}));
  // Fields without a value are written as null rather than left out, so the key list stays the
  // same.
  EXPECT_EQ(j["seq"], nullptr);
  EXPECT_EQ(j["error"], nullptr);
  EXPECT_EQ(j["rows"].dump(), R"({"doc_update":3,"doc_snapshot":1,"blob":0,"meta":2})");
  EXPECT_EQ(j["elapsedMs"], report.elapsed_ms);
  EXPECT_NE(read_file(path).find("\n  \"ops\": [\n    \"batch\","), std::string::npos);  // two-space indent
}

TEST(StorageSelfTest, TimesOutWithoutAStoreIdOrWhileThePageKeepsWriting) {
  struct Case {
    const char* name;
    bool file, id;
    std::chrono::seconds quiet;
  };
  // The first two cases need no quiet time and fail for lack of an id. The third has its id, but
  // asks for 1 s of quiet while a record arrives about every 100 ms.
  for (const Case& c : {Case{"no database file yet", false, false, 0s}, Case{"no store id", true, false, 0s},
                        Case{"the page keeps writing", true, true, 1s}}) {
    TempDir dir("timeout");
    if (c.file) make_store(dir.path, c.id);
    OpLog log;
    std::atomic<bool> writing = true;
    // The thread uses log and writing by reference, so it has to be joined before either goes out
    // of scope.
    std::thread writer([&] {
      while (writing) {
        log.record("batch");
        std::this_thread::sleep_for(100ms);
      }
    });
    auto report = run_smoke_check(log, dir.path, {50ms, c.quiet, 1s});
    writing = false;
    writer.join();
    EXPECT_FALSE(report.ok) << c.name;
    EXPECT_EQ(report.error, "timed out after 1 s") << c.name;
    EXPECT_GE(report.elapsed_ms, 1000) << c.name;
    if (!c.file) {
      EXPECT_EQ(report.rows.meta, 0);
    }
    // A timeout does not discard what was found: the store id is still reported.
    if (c.id) {
      EXPECT_TRUE(report.store_id) << c.name;
    }

    auto path = dir.path / "report.json";
    EXPECT_EQ(write_smoke_report(path, report), 1) << c.name;
    EXPECT_EQ(nlohmann::json::parse(read_file(path))["ok"], false);
  }
}

TEST(StorageSelfTest, UnwritableReportPathFails) {
  SmokeReport passed;
  // The report itself passed, so the 1 can only come from the file that could not be written.
  passed.ok = true;
  EXPECT_EQ(write_smoke_report("/nonexistent-folder/report.json", passed), 1);
}

TEST(StorageSelfTest, ProcessLogExistsOnlyWhenAsked) {
  // In a child process: the log is process-wide.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which step failed: 1 if a log existed too early, 2 if init_op_log made
  // none, 3 if the snapshot holds anything but rows.
  EXPECT_EXIT(
      {
        // Recording before the log exists keeps nothing and creates nothing.
        record_storage_op("open");
        if (smoke_requested()) std::exit(1);
        init_op_log();
        if (!smoke_requested()) std::exit(2);
        record_storage_op("rows");
        std::exit(op_log()->snapshot().ops == std::vector<std::string>{"rows"} ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}
