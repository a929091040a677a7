// The storage self-test ("--smoke <path>"): beside the running program it
// watches, from outside the page, that the page opened the native store, that
// the store has its id and tables, and that writing has stopped for a while;
// then it writes a JSON report and ends the process (0 passed, 1 otherwise).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvane::smoke {

// The distinct storage operations the endpoint has answered, and when the
// last one was answered.
class OpLog {
 public:
  OpLog();
  void record(std::string_view op);
  struct Snapshot {
    std::vector<std::string> ops;  // in byte order
    std::chrono::seconds quiet{0};  // whole seconds since the last operation
  };
  Snapshot snapshot() const;

 private:
  mutable std::mutex mu_;
  std::set<std::string> ops_;
  std::chrono::steady_clock::time_point last_;
};

struct TableCounts {
  std::int64_t doc_update = 0, doc_snapshot = 0, blob = 0, meta = 0;
};

struct SmokeReport {
  bool ok = false;
  std::vector<std::string> ops;
  std::optional<std::string> store_id;
  TableCounts rows;
  std::int64_t elapsed_ms = 0;
  std::optional<std::string> error;
};

struct SmokeTiming {
  std::chrono::milliseconds poll{250};
  std::chrono::seconds quiet{3};
  std::chrono::seconds limit{90};
};

// The report path: the argument after the first one that is exactly
// "--smoke", when there is one and it is not empty. `args` includes the
// program name.
std::optional<std::string> smoke_report_path(const std::vector<std::string>& args);

// Creates the process-wide log and hooks it to the storage endpoint. Call
// before the endpoint starts.
void init_op_log();
// The process-wide log, or null when no self-test was asked for.
std::shared_ptr<OpLog> op_log();
// True when the program was started for the self-test.
bool smoke_requested();
// Records an answered storage operation in the process-wide log, if any.
void record_storage_op(std::string_view op);

// Polls `data_dir`/norvane.sqlite3 read-only until the check passes or the
// time limit is reached.
SmokeReport run_smoke_check(const OpLog& log, const std::filesystem::path& data_dir, SmokeTiming timing = {});

nlohmann::ordered_json report_json(const SmokeReport& report);

// Writes the report (replacing any file); returns the exit status: 1 when
// writing fails or the check did not pass, else 0.
int write_smoke_report(const std::filesystem::path& path, const SmokeReport& report);

// The report of a self-test that could not run because another instance of
// the program, owning `bus_name`, has the database open.
SmokeReport beside_instance_report(const std::string& bus_name);

// Starts the self-test on a detached thread; it ends the process when done.
void start_smoke_runner(std::string report_path, std::filesystem::path data_dir);

}  // namespace norvane::smoke
