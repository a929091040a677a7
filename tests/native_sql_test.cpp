/*
 * Tests the SQL store through the same encoded requests and replies that its callers use, with a
 * real SQLite file in a scratch folder. Opening creates the folder and database and hands out a
 * session, which later requests must carry; opening again makes the earlier session stale and
 * rolls back an unfinished transaction. Statement texts meet two barriers, a word check before
 * SQLite and an authorizer inside it, and the tests tell them apart by error code. The last test
 * reads the file from a second connection while the store writes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "native_sql/check.h"
#include "native_sql/store.h"
#include "store_support.h"

using namespace norvane;
using namespace norvane::testing;
using native_sql::NativeStore;

namespace {

// regex_match has to cover the whole string, so the length must be exactly n and capital digits
// fail.
bool is_hex(const std::string& s, std::size_t n) {
  return std::regex_match(s, std::regex("[0-9a-f]{" + std::to_string(n) + "}"));
}

// Gives each test an opened store with an empty table t. The order of the members matters: each is
// built from the one before it, and destruction runs backwards, so the store is gone before the
// scratch folder is.
class Store : public ::testing::Test {
 protected:
  TempDir tmp;
  // Neither of these two folders exists yet; opening the store has to make both.
  std::filesystem::path dir = tmp.path() / "data" / "app";
  NativeStore store{dir};
  Client client{store};

  void SetUp() override {
    auto r = client.open();
    ASSERT_TRUE(r.ok) << r.error.message;
    ASSERT_TRUE(client.run(script("CREATE TABLE t (a, b)")).ok);
  }

  // The defaults describe an error that the store itself reports outside any statement of a batch:
  // code 1 and index -1. SQLite's own failures carry other codes, and a failing batch statement
  // carries its position counted from 0.
  void expect_error(const mirror::Reply& r, std::string_view message, int code = 1, int index = -1) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.message, message);
    EXPECT_EQ(r.error.code, code);
    EXPECT_EQ(r.error.index, index);
  }
};

TEST(StoreOpen, CreatesFolderFileAndStoreId) {
  TempDir tmp;
  auto dir = tmp.path() / "share" / "app.norvane.desktop";
  NativeStore store(dir);
  Client a{store};
  ASSERT_TRUE(a.open().ok);

  // Every folder it made is private to the user.
  for (auto p : {dir, dir.parent_path()}) {
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask 0077 selects the bits for group and others, and all of them must be clear on the
    // parent folder as well.
    EXPECT_EQ(st.st_mode & 0077, 0u) << p;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "norvane.sqlite3"));
  EXPECT_TRUE(is_hex(a.session, 16)) << a.session;
  EXPECT_TRUE(is_hex(a.store_id, 32)) << a.store_id;
  // The id from the open reply must equal the one stored in the database, which is what lets it
  // outlive the process.
  EXPECT_EQ(a.rows(prepared("SELECT store_id FROM native_state WHERE id = 1"))[0][0],
            SqlValue{a.store_id});
}

TEST(StoreOpen, StoreIdOutlivesSessionsAndProcesses) {
  TempDir tmp;
  std::string first_id, first_session;
  {
    NativeStore store(tmp.path());
    Client c{store};
    ASSERT_TRUE(c.open().ok);
    first_id = c.store_id;
    first_session = c.session;
    // Opening a second time on the same store changes the session but not the store id.
    ASSERT_TRUE(c.open().ok);
    EXPECT_EQ(c.store_id, first_id);
    EXPECT_NE(c.session, first_session);
    store.close();
  }
  // A new store object on the same folder plays the part of a new process, so the id can only come
  // from the file.
  NativeStore again(tmp.path());
  Client c{again};
  ASSERT_TRUE(c.open().ok);
  EXPECT_EQ(c.store_id, first_id);
}

TEST(StoreOpen, ConnectionIsSetUp) {
  TempDir tmp;
  NativeStore store(tmp.path());
  Client c{store};
  ASSERT_TRUE(c.open().ok);
  store.close();
  // Read the settings back through a plain connection to the same file.
  sqlite3* db = nullptr;
  // WAL mode is recorded in the database file, so another connection sees it. Settings that belong
  // to a connection could not be checked this way.
  ASSERT_EQ(sqlite3_open((tmp.path() / "norvane.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(StoreOpen, FailureLeavesItClosed) {
  TempDir tmp;
  // A regular file stands where a parent folder is needed, so making the folder fails with "Not a
  // directory".
  std::ofstream(tmp.path() / "file") << "x";
  NativeStore store(tmp.path() / "file" / "sub");
  Client c{store};
  auto r = c.open();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.message.find("Not a directory"), std::string::npos) << r.error.message;
  EXPECT_EQ(r.error.code, 1);
  EXPECT_TRUE(store.session().empty());
  // After a failed open the store's session is empty. A well-formed but invented session must not
  // match it.
  c.session = "0000000000000000";
  auto run = c.run(prepared("SELECT 1"));
  EXPECT_EQ(run.error.message, "stale session");

  std::filesystem::remove(tmp.path() / "file");
  EXPECT_TRUE(c.open().ok) << "a later open succeeds once the folder can be made";
}

TEST_F(Store, SessionsGoStale) {
  std::string old = client.session;
  ASSERT_TRUE(client.open().ok);
  // This client keeps the session from before the second open, so each kind of request it sends
  // must be turned away.
  Client stale{store, old};
  expect_error(stale.run(prepared("INSERT INTO t VALUES (1, 2)")), "stale session");
  expect_error(stale.send("rows", mirror::statement_request(old, prepared("SELECT 1"))), "stale session");
  expect_error(stale.batch({prepared("INSERT INTO t VALUES (1, 2)")}), "stale session");
  EXPECT_EQ(client.count("t"), 0) << "nothing ran for the stale session";

  // An empty session must not match either, even though that is what a store holds before it is
  // opened.
  Client none{store, ""};
  expect_error(none.run(prepared("SELECT 1")), "stale session");
  // A session that is not even text in the body.
  expect_error(client.send("run", Bytes{0, 0}), "short payload");
  // An unknown operation gives no reply at all, which differs from an error reply.
  EXPECT_FALSE(store.handle("close", {}).has_value());
}

TEST_F(Store, NeverOpenedStoreIsStale) {
  TempDir other;
  NativeStore fresh(other.path());
  Client c{fresh, "0123456789abcdef"};
  expect_error(c.run(prepared("SELECT 1")), "stale session");
  // Only opening creates the database; a refused request must not leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(other.path() / "norvane.sqlite3"));
}

TEST_F(Store, RowsReplyHasItsExactBytes) {
  client.rows(prepared("SELECT 1"));
  auto r = client.send("rows", mirror::statement_request(
                                   client.session, prepared("SELECT ?, 2.5, 'x', x'00ff', NULL, x''",
                                                            {std::int64_t{-1}})));
  ASSERT_TRUE(r.ok);
  // The first byte 0 means success, followed by big-endian counts of 6 columns and 1 row. Each
  // value starts with a tag: 1 integer, 2 real, 3 text, 4 blob, 0 NULL. The real 2.5 is 40 04 and
  // six zero bytes, and text and blobs carry a four-byte length. The empty blob keeps tag 4 with
  // length 0, so it stays distinct from NULL.
  Bytes expected = {0, 0, 0, 0, 6, 0, 0, 0, 1,                            // cols, rows
                    1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
                    2, 0x40, 0x04, 0, 0, 0, 0, 0, 0,                    //
                    3, 0, 0, 0, 1, 'x',                                 //
                    4, 0, 0, 0, 2, 0x00, 0xFF,                          //
                    0,                                                  //
                    4, 0, 0, 0, 0};
  EXPECT_EQ(client.last, expected);
}

TEST_F(Store, RowsOfEmptyResultsAndOfWrites) {
  client.send("rows", mirror::statement_request(client.session, prepared("SELECT a, b FROM t")));
  // An empty result still reports its 2 columns, while the insert further down has no columns at
  // all.
  EXPECT_EQ(client.last, (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0}));
  // "rows" always prepares, whatever the statement's prepared byte says.
  Statement insert{false, "INSERT INTO t VALUES (?, ?)", {std::int64_t{1}, std::string("x")}};
  client.send("rows", mirror::statement_request(client.session, insert));
  EXPECT_EQ(client.last, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(client.rows(prepared("SELECT a, b FROM t")),
            (std::vector<std::vector<SqlValue>>{{std::int64_t{1}, std::string("x")}}));
}

TEST_F(Store, ValuesRoundTrip) {
  // The two large integers lie at 2^53, where a double begins to lose whole numbers, so a detour
  // through double would be noticed. The columns of t have no declared type, so SQLite stores each
  // value with the type it arrived in.
  std::vector<SqlValue> values = {SqlValue{},
                                  std::int64_t{9007199254740991},
                                  std::int64_t{9007199254740992},
                                  std::int64_t{INT64_MIN},
                                  -0.25,
                                  std::string("a\0b", 3),
                                  Bytes{},
                                  Bytes{0, 1, 255}};
  for (const auto& v : values) ASSERT_TRUE(client.run(prepared("INSERT INTO t VALUES (?, 0)", {v})).ok);
  auto rows = client.rows(prepared("SELECT a FROM t ORDER BY rowid"));
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i][0], values[i]) << i;
}

TEST_F(Store, InvalidUtf8IsStoredReplaced) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  ASSERT_TRUE(client.run(prepared("INSERT INTO t VALUES (?, 0)", {std::string("a\xFF" "b")})).ok);
  EXPECT_EQ(client.rows(prepared("SELECT a FROM t"))[0][0], SqlValue{std::string("a\uFFFD" "b")});
}

TEST_F(Store, ParameterCountMustMatch) {
  expect_error(client.run(prepared("INSERT INTO t VALUES (?, 1)", {std::int64_t{1}, std::int64_t{2}})),
               "Wrong number of parameters passed to query. Got 2, needed 1");
  expect_error(client.send("rows", mirror::statement_request(client.session, prepared("SELECT ?"))),
               "Wrong number of parameters passed to query. Got 0, needed 1");
  // A script ignores its values.
  Statement s{false, "INSERT INTO t VALUES (1, 1); INSERT INTO t VALUES (2, 2)", {std::int64_t{7}}};
  EXPECT_TRUE(client.run(s).ok);
  EXPECT_EQ(client.count("t"), 2);
}

TEST_F(Store, PreparedTextHoldsOneStatement) {
  // The count stays 0 because the text is refused before its first statement runs. A trailing
  // comment, or a text that is only a comment, is accepted.
  auto r = client.run(prepared("INSERT INTO t VALUES (1, 1); DELETE FROM t"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(client.count("t"), 0);
  EXPECT_TRUE(client.run(prepared("INSERT INTO t VALUES (1, 1); -- done\n")).ok);
  EXPECT_TRUE(client.run(prepared("  /* nothing */ ")).ok);
  EXPECT_EQ(client.count("t"), 1);
}

TEST_F(Store, SqliteErrorsCarryExtendedCodes) {
  ASSERT_TRUE(client.run(script("CREATE TABLE u (k PRIMARY KEY)")).ok);
  ASSERT_TRUE(client.run(prepared("INSERT INTO u VALUES (1)")).ok);
  auto dup = client.run(prepared("INSERT INTO u VALUES (1)"));
  // The extended code tells which constraint failed. The plain SQLITE_CONSTRAINT is 19, and the
  // primary key variant is 19 + 6 * 256 = 1555.
  EXPECT_EQ(dup.error.code, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_NE(dup.error.message.find("UNIQUE constraint failed"), std::string::npos);
  auto syntax = client.run(script("SELEC 1"));
  EXPECT_EQ(syntax.error.code, SQLITE_ERROR);
  EXPECT_EQ(client.run(prepared("SELECT nope FROM t")).error.code, SQLITE_ERROR);
}

TEST_F(Store, BatchReportsTheFailingIndex) {
  // The third statement does not decode: the first two stay executed.
  Bytes body = mirror::batch_request(client.session, {prepared("INSERT INTO t VALUES (1, 1)"),
                                                      prepared("INSERT INTO t VALUES (2, 2)")});
  // Rewrite the count to 3 and append a statement with a bad prepared byte.
  Bytes broken = body;
  // The body starts with a four-byte length and the session text, so with 16 characters the count
  // begins at offset 20. It is big-endian, which puts its lowest byte at offset 23.
  std::size_t count_at = 4 + client.session.size();
  broken[count_at + 3] = 3;
  broken.push_back(7);
  expect_error(client.send("batch", broken), "bad statement", 1, 2);
  // Statements are decoded and run one after another, so the first two have taken effect before
  // the third is found to be unreadable.
  EXPECT_EQ(client.count("t"), 2);

  // An execution failure stops the batch at its statement.
  auto r = client.batch({prepared("INSERT INTO t VALUES (3, 3)"), prepared("INSERT INTO nope VALUES (1)"),
                         prepared("INSERT INTO t VALUES (4, 4)")});
  EXPECT_EQ(r.error.index, 1);
  EXPECT_EQ(r.error.code, SQLITE_ERROR);
  // Two rows came from the broken batch and one from this one. A batch is no transaction of its
  // own, so the insert ahead of the failure stays and the one after it never runs.
  EXPECT_EQ(client.count("t"), 3);

  expect_error(client.batch({prepared("VACUUM")}), "refused statement", 1, 0);
  EXPECT_TRUE(client.batch({}).ok);

  Bytes negative = mirror::batch_request(client.session, {});
  // FF in the highest byte makes the signed count negative. No statement has been reached by then,
  // so the error carries index -1.
  negative[count_at] = 0xFF;
  expect_error(client.send("batch", negative), "bad count");
}

TEST_F(Store, BatchTransactionCommits) {
  // Atomicity has to be asked for: the batch carries its own BEGIN and COMMIT around the inserts.
  std::vector<Statement> tx = {script("BEGIN IMMEDIATE")};
  for (int i = 0; i < 3; ++i) tx.push_back(prepared("INSERT INTO t VALUES (?, ?)", {std::int64_t{i}, 0.5}));
  tx.push_back(script("COMMIT"));
  ASSERT_TRUE(client.batch(tx).ok);
  EXPECT_EQ(client.count("t"), 3);
}

TEST_F(Store, OpenRollsBackATransactionLeftOpen) {
  ASSERT_TRUE(client.batch({script("BEGIN IMMEDIATE"), prepared("INSERT INTO t VALUES (1, 1)")}).ok);
  // The row is visible although it is not committed, because the count runs on the same
  // connection. Opening again must undo it.
  EXPECT_EQ(client.count("t"), 1);
  ASSERT_TRUE(client.open().ok);
  EXPECT_EQ(client.count("t"), 0);
  // And the connection is usable for a new transaction.
  EXPECT_TRUE(client.batch({script("BEGIN IMMEDIATE"), prepared("INSERT INTO t VALUES (1, 1)"),
                            script("COMMIT")})
                  .ok);
}

TEST_F(Store, RequestSizeLimit) {
  // The body is all zeros, so once the size is accepted its first four bytes read as a session of
  // length 0.
  Bytes body(native_sql::kMaxRequestBytes + 1, 0);
  expect_error(client.send("batch", body), "request too large");
  // Exactly the limit is read: its empty session is then stale.
  auto r = mirror::read_reply(store.handle("batch", mirror::ByteView(body).first(native_sql::kMaxRequestBytes))
                                  .value());
  expect_error(r, "stale session");
}

TEST_F(Store, GuardRefusesBeforeSqlite) {
  // The mixed-case ATTACH shows that the word check ignores case. Code 1 and the store's own
  // message show that the refusal does not come from SQLite.
  for (const char* sql : {"PRAGMA data_version", "VACUUM", "ATTACH 'x.db' AS x", "AtTaCh 'x.db' AS x",
                          "SELECT load_extension('x')"}) {
    expect_error(client.run(script(sql)), "refused statement");
    expect_error(client.run(prepared(sql)), "refused statement");
  }
  // The same words inside a string literal or a comment do not count.
  EXPECT_TRUE(client.run(prepared("SELECT 'pragma'")).ok);
  EXPECT_TRUE(client.run(prepared("SELECT 1 -- vacuum")).ok);
  EXPECT_TRUE(client.run(prepared("SELECT 1 /* attach */")).ok);
}

// Texts the word guard lets through; the authorizer must stop each, and no
// file may appear outside the database.
TEST_F(Store, AuthorizerDeniesWhatPassesTheGuard) {
  auto copy = dir / "copy.db";
  auto other = dir / "other.db";
  // The flag marks texts that hold a single statement. Only these can also be sent as prepared and
  // rows requests, since prepared text with two statements is refused for that reason alone.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"SELECT \"it's\"; VACUUM INTO '" + copy.string() + "'", false},
      {"SELECT \"it's\"; VACUUM", false},
      {"SELECT \"it's\"; ATTACH '" + other.string() + "' AS o", false},
      {"SELECT \"it's\"; DETACH main", false},
      {"SELECT \"it's\"; PRAGMA writable_schema = 1", false},
      {"SELECT * FROM pragma_table_info('t')", true},
      {"SELECT * FROM pragma_function_list", true},
      {"SELECT * FROM pragma_database_list", true},
  };
  for (const auto& [sql, single] : cases) {
    // Without this check a refusal by the word guard could pass for one by the authorizer, and the
    // test would prove nothing about the latter.
    ASSERT_TRUE(native_sql::statement_allowed(sql)) << sql;
    auto r = client.run(script(sql));
    EXPECT_FALSE(r.ok) << sql;
    EXPECT_EQ(r.error.code, SQLITE_AUTH) << sql << ": " << r.error.message;
    if (single) {
      EXPECT_EQ(client.run(prepared(sql)).error.code, SQLITE_AUTH) << sql;
      auto rows = client.send("rows", mirror::statement_request(client.session, prepared(sql)));
      EXPECT_EQ(rows.error.code, SQLITE_AUTH) << sql;
      EXPECT_EQ(rows.error.message, "not authorized") << sql;
    }
  }
  // load_extension passes neither the guard's bypass nor SQLite.
  auto ext = client.run(script("SELECT \"it's\"; SELECT load_extension('/tmp/x.so')"));
  EXPECT_FALSE(ext.ok);
  EXPECT_NE(ext.error.message.find("not authorized"), std::string::npos) << ext.error.message;

  // An error code alone does not show that nothing was written, so the copy and the attached file
  // are looked for on disk as well.
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(other));
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename());
  // rfind with position 0 tests for a prefix, which lets the -wal and -shm companions of the
  // database pass.
  for (auto& f : files) EXPECT_EQ(f.rfind("norvane.sqlite3", 0), 0u) << f;
}

// A page script that registers a tokenizer from bytes of its choosing and
// then uses it would hand SQLite a forged function table; the one-argument
// form would reveal a library address.
TEST_F(Store, Fts3TokenizerIsRefused) {
  const std::vector<std::string> statements = {
      "SELECT fts3_tokenizer('x', x'4141414141414141')",
      "CREATE VIRTUAL TABLE tk USING fts3(content, tokenize=x)",
      "SELECT fts3_tokenizer('simple')",
      "SELECT \"it's\"; SELECT fts3_tokenizer('x', x'4141414141414141')",
  };
  // The loop asks only for failure, not for a particular message, because the texts can be stopped
  // at different stages.
  for (const auto& sql : statements) {
    EXPECT_FALSE(client.run(script(sql)).ok) << sql;
    auto rows = client.send("rows", mirror::statement_request(client.session, prepared(sql)));
    EXPECT_FALSE(rows.ok) << sql;
  }
  EXPECT_EQ(client.run(prepared("SELECT fts3_tokenizer('simple')")).error.message,
            "not authorized to use function: fts3_tokenizer");
  // Still answering, and FTS3 itself still works with a built-in tokenizer.
  ASSERT_TRUE(client.run(script("CREATE VIRTUAL TABLE f3 USING fts3(content, tokenize=porter)")).ok);
  ASSERT_TRUE(client.run(prepared("INSERT INTO f3 VALUES ('running words')")).ok);
  EXPECT_EQ(client.rows(prepared("SELECT count(*) FROM f3 WHERE f3 MATCH 'run'"))[0][0], SqlValue{1});
}

TEST_F(Store, DeniedFunctionsAnswerNotAuthorized) {
  const std::vector<std::string> calls = {
      "SELECT fts3_tokenizer('simple')", "SELECT fts5(NULL)",
      "SELECT sqlite_log(1, 'x')",          "SELECT rtreenode(2, x'00')",      "SELECT rtreedepth(x'00')",
      "SELECT FTS3_Tokenizer('simple')",
  };
  // SQLite asks its authorizer while compiling a statement, so these calls are refused before a
  // function sees its arguments. The mixed-case spelling shows that the name is matched without
  // regard to case.
  for (const auto& sql : calls) {
    auto r = client.send("rows", mirror::statement_request(client.session, prepared(sql)));
    EXPECT_NE(r.error.message.find("not authorized to use function"), std::string::npos)
        << sql << ": " << r.error.message;
  }
}

// Defensive mode: the page can use an FTS5 table but not write its shadow
// tables or the schema underneath it.
TEST_F(Store, ShadowTablesAreReadOnly) {
  ASSERT_TRUE(client.run(script("CREATE VIRTUAL TABLE s USING fts5(body)")).ok);
  ASSERT_TRUE(client.run(prepared("INSERT INTO s VALUES ('kept')")).ok);
  // s_data and s_config are tables that FTS5 keeps for its own index of s; sqlite_master holds the
  // schema.
  for (const char* sql : {"INSERT INTO s_data VALUES (99, x'00')", "DELETE FROM s_data",
                          "UPDATE s_config SET v = 99", "DELETE FROM sqlite_master WHERE name = 't'"}) {
    auto r = client.run(prepared(sql));
    EXPECT_FALSE(r.ok) << sql;
  }
  // The refused statements must also have had no effect: the index still finds its row and t is
  // still in the schema.
  EXPECT_EQ(client.rows(prepared("SELECT count(*) FROM s WHERE s MATCH 'kept'"))[0][0], SqlValue{1});
  EXPECT_EQ(client.rows(prepared("SELECT count(*) FROM sqlite_master WHERE name = 't'"))[0][0], SqlValue{1});
}

TEST_F(Store, FullTextSearchRunsUnderTheAuthorizer) {
  ASSERT_TRUE(client.run(script("CREATE VIRTUAL TABLE search_fts USING fts5(doc UNINDEXED, body)")).ok);
  ASSERT_TRUE(client.batch({script("BEGIN IMMEDIATE"),
                            prepared("INSERT INTO search_fts (doc, body) VALUES (?, ?)",
                                     {std::string("d1"), std::string("hello native world")}),
                            prepared("INSERT INTO search_fts (doc, body) VALUES (?, ?)",
                                     {std::string("d2"), std::string("something else")}),
                            script("COMMIT")})
                  .ok);
  // Column 1 of the snippet is body, as doc is column 0. Matches are put in brackets, and three
  // words fit into the limit of 8 tokens, so no ellipsis appears.
  auto rows = client.rows(prepared(
      "SELECT doc, snippet(search_fts, 1, '[', ']', '…', 8) FROM search_fts WHERE search_fts MATCH ? "
      "ORDER BY rank",
      {std::string("native")}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], SqlValue{std::string("d1")});
  EXPECT_EQ(rows[0][1], SqlValue{std::string("hello [native] world")});
  EXPECT_TRUE(client.run(prepared("DELETE FROM search_fts WHERE doc = ?", {std::string("d1")})).ok);
  // Inserting into the column named after the table is an FTS5 command, not a row. The count below
  // is therefore 1: two rows inserted, one deleted.
  EXPECT_TRUE(client.run(script("INSERT INTO search_fts(search_fts) VALUES ('optimize')")).ok);
  EXPECT_EQ(client.count("search_fts"), 1);
}

TEST_F(Store, StatementCacheSurvivesEvictionAndSchemaChange) {
  ASSERT_TRUE(client.run(prepared("INSERT INTO t VALUES (1, 2)")).ok);
  EXPECT_EQ(client.rows(prepared("SELECT * FROM t"))[0].size(), 2u);
  // A hundred different texts come between two uses of the same query, so its answer must not
  // depend on the statement still being at hand.
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(client.run(prepared("SELECT " + std::to_string(i) + " FROM t")).ok);
  EXPECT_EQ(client.rows(prepared("SELECT * FROM t"))[0].size(), 2u);
  ASSERT_TRUE(client.run(script("ALTER TABLE t ADD COLUMN c DEFAULT 'z'")).ok);
  // This is the text used before the table was altered. A column count remembered from then would
  // still be 2; it must be 3, and the existing row shows the new column's default.
  auto rows = client.rows(prepared("SELECT * FROM t"));
  ASSERT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(rows[0][2], SqlValue{std::string("z")});
}

TEST_F(Store, ReadOnlyReaderSeesCommittedWritesWhileTheHandlerWrites) {
  constexpr int kBatches = 200;
  // These three are shared between the threads: the writer sets done, and the reader raises the
  // counters. The expectations run on the main thread.
  std::atomic<bool> done{false};
  std::atomic<int> reader_errors{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    sqlite3* db = nullptr;
    // The connection is used by this one thread only, so it needs no mutex of its own.
    sqlite3_open_v2((dir / "norvane.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    // A lock held for a moment is waited for, up to two seconds, instead of being counted as a
    // reader error.
    sqlite3_busy_timeout(db, 2000);
    std::int64_t last = 0;
    while (!done.load()) {
      // The statement is prepared and finalized in each round. Finalizing ends the read
      // transaction; if it stayed open, the reader would keep seeing one old snapshot. After a
      // failed prepare st is null, and finalizing that does nothing.
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM t", -1, &st, nullptr) != SQLITE_OK ||
          sqlite3_step(st) != SQLITE_ROW) {
        ++reader_errors;
      } else {
        std::int64_t n = sqlite3_column_int64(st, 0);
        // Whole transactions only: a multiple of 5, never going back.
        if (n % 5 != 0 || n < last) ++reader_errors;
        last = n;
        ++reads;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  });
  // The reader is a thread of its own: on a busy machine it may not have run at
  // all before the writes end. Write only once it reads, and stop it only after
  // it has read again after the last write.
  const auto wait_for_reads_above = [&](int n) {
    // The wait ends after 30 seconds or at the first reader error, so a stuck reader leads to
    // failed expectations and not to a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads.load() <= n && reader_errors.load() == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  wait_for_reads_above(0);
  for (int b = 0; b < kBatches; ++b) {
    // Five inserts share one transaction, which is why the reader may only ever see multiples of
    // 5.
    std::vector<Statement> tx = {script("BEGIN IMMEDIATE")};
    for (int i = 0; i < 5; ++i) tx.push_back(prepared("INSERT INTO t VALUES (?, ?)", {std::int64_t{b}, std::int64_t{i}}));
    tx.push_back(script("COMMIT"));
    auto r = client.batch(tx);
    ASSERT_TRUE(r.ok) << r.error.message;
  }
  // The current count is taken after the last commit, so this waits for at least one more finished
  // read.
  wait_for_reads_above(reads.load());
  done = true;
  reader.join();
  EXPECT_EQ(reader_errors.load(), 0);
  // One read was awaited before the writes and another after them, so fewer than two means that a
  // wait timed out.
  EXPECT_GT(reads.load(), 1);
  // 200 batches of 5 rows make 1000.
  EXPECT_EQ(client.count("t"), kBatches * 5);
}

}  // namespace
