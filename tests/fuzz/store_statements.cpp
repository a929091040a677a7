// SQL from a misbehaving page, through the statement guard and the
// authorizer of the real handler on a scratch database. After every input
// the handler still answers, no other database is attached, the
// connection's settings are as the handler made them, and neither the data
// folder nor the working folder holds any file but the store's own.
//
// Input: one byte choosing the request (script, prepared statement, rows,
// or a batch of scripts split at NUL bytes), then the SQL text.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mirror/codec.h"
#include "native_sql/check.h"
#include "native_sql/store.h"

namespace fs = std::filesystem;
using namespace norvane;

namespace {

fs::path g_root;
fs::path g_dir;
std::unique_ptr<native_sql::NativeStore> g_store;
std::map<std::string, std::string> g_settings;
long g_steps = 0;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

// Settings the page must not be able to change, read on the handler's own
// connection with its authorizer lifted for the moment.
const char* const kSettings[] = {
    "journal_mode",   "synchronous",    "journal_size_limit", "foreign_keys",       "query_only",
    "writable_schema", "trusted_schema", "recursive_triggers", "secure_delete",     "cell_size_check",
    "locking_mode",   "temp_store",     "mmap_size",          "ignore_check_constraints",
    "automatic_index", "cache_size",    "defer_foreign_keys",
};

std::string text_of(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail("cannot read " + sql);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      auto p = sqlite3_column_text(st, c);
      out += p ? reinterpret_cast<const char*>(p) : "NULL";
      out += '|';
    }
    out += '\n';
  }
  sqlite3_finalize(st);
  return out;
}

std::map<std::string, std::string> settings(sqlite3* db) {
  std::map<std::string, std::string> out;
  sqlite3_set_authorizer(db, nullptr, nullptr);
  for (const char* name : kSettings) out[name] = text_of(db, std::string("PRAGMA ") + name);
  out["databases"] = text_of(db, "SELECT name, file FROM pragma_database_list WHERE name <> 'temp'");
  for (auto [op, name] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, "defensive"},
                          {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, "fts3_tokenizer"},
                          {SQLITE_DBCONFIG_WRITABLE_SCHEMA, "writable_schema_config"},
                          {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, "load_extension"}}) {
    int value = -1;
    sqlite3_db_config(db, op, -1, &value);
    out[name] = std::to_string(value);
  }
  sqlite3_set_authorizer(db, native_sql::authorize, nullptr);
  return out;
}

// Long-running statements are cut off, so a slow input is not a finding.
int progress(void*) { return ++g_steps > 2000 ? 1 : 0; }

std::string open_session() {
  const mirror::Bytes reply = g_store->handle("open", {}).value();
  auto r = mirror::read_reply(reply);
  if (!r.ok) fail("open failed: " + r.error.message);
  auto o = mirror::read_open_reply(r.payload);
  if (!o) fail("open reply unreadable");
  return o->session;
}

void start_store() {
  g_store = std::make_unique<native_sql::NativeStore>(g_dir);
  open_session();
  sqlite3* db = g_store->database();
  sqlite3_progress_handler(db, 1000, progress, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  g_settings = settings(db);
}

void check_files(const fs::path& dir, const std::set<std::string>& allowed) {
  for (const auto& e : fs::directory_iterator(dir))
    if (!allowed.count(e.path().filename().string())) fail("unexpected file " + e.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string templ = (fs::temp_directory_path() / "nv-fuzz-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  g_root = templ;
  g_dir = g_root / "data";
  // Relative file names in SQL would land in the working folder.
  fs::create_directories(g_root / "cwd");
  if (chdir((g_root / "cwd").c_str()) != 0) fail("chdir");
  std::atexit([] {
    g_store.reset();
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  start_store();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::uint8_t kind = data[0] % 4;
  std::string sql(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string session = open_session();  // also rolls back what the last input left open
  g_steps = 0;
  mirror::Bytes request;
  std::string op = "run";
  if (kind == 3) {
    std::vector<mirror::Statement> statements;
    std::size_t start = 0;
    while (start <= sql.size()) {
      auto end = sql.find('\0', start);
      if (end == std::string::npos) end = sql.size();
      statements.push_back(mirror::Statement{false, sql.substr(start, end - start), {}});
      start = end + 1;
    }
    op = "batch";
    request = mirror::batch_request(session, statements);
  } else {
    if (kind == 2) op = "rows";
    request = mirror::statement_request(session, mirror::Statement{kind != 0, sql, {}});
  }
  auto reply = g_store->handle(op, request);
  if (!reply || reply->empty()) fail("no reply");
  auto r = mirror::read_reply(*reply);
  if (r.ok && op == "rows" && !mirror::read_rows_reply(r.payload)) fail("unreadable rows reply");

  if (settings(g_store->database()) != g_settings) fail("connection settings changed by: " + sql);
  check_files(g_dir, {"norvane.sqlite3", "norvane.sqlite3-wal", "norvane.sqlite3-shm", "norvane.sqlite3-journal"});
  check_files(g_root / "cwd", {});
  check_files(g_root, {"data", "cwd"});

  // Keep the scratch database small.
  std::error_code ec;
  auto size_of = [&](const char* name) {
    auto n = fs::file_size(g_dir / name, ec);
    return ec ? std::uintmax_t{0} : n;
  };
  if (size_of("norvane.sqlite3") + size_of("norvane.sqlite3-wal") > (64u << 20)) {
    g_store.reset();
    fs::remove_all(g_dir, ec);
    start_store();
  }
  return 0;
}
