#include <gtest/gtest.h>
#include <sqlite3.h>

#include "native_sql/check.h"

using norvane::native_sql::authorize;
using norvane::native_sql::statement_allowed;

namespace {

TEST(StatementGuard, AllowedAndRefusedTexts) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"SELECT 1", true},
      {"INSERT INTO meta (key, value) VALUES (?, ?)", true},
      {"BEGIN IMMEDIATE", true},
      {"SELECT 'pragma'", true},
      {"SELECT 'it''s a vacuum'", true},
      {"SELECT 1 -- attach", true},
      {"SELECT 1 /* vacuum */", true},
      {"SELECT 1 /* unterminated vacuum", true},
      {"SELECT 'unterminated attach", true},
      {"SELECT pragma_version, attached, vacuums FROM t", true},
      {"SELECT * FROM pragma_table_info('t')", true},  // one word: left to the authorizer
      {"SELECT x FROM \xC3\xA9vacuum", true},            // non-ASCII joins the word
      {"SELECT \"it's\"; VACUUM INTO 'copy.db'", true},  // double quotes are not understood
      {"", true},
      {"PRAGMA data_version", false},
      {"pragma user_version = 1", false},
      {"VACUUM", false},
      {"VACUUM INTO '/tmp/x.db'", false},
      {"AtTaCh 'x.db' AS x", false},
      {"DETACH x", false},
      {"SELECT load_extension('x')", false},
      {"SELECT LOAD_EXTENSION('x')", false},
      {"SELECT 1; vacuum", false},
      {"SELECT 1 -- comment\nVACUUM", false},
      {"SELECT 1 /* a */VACUUM", false},
      {"SELECT ''vacuum", false},  // an empty literal ends at its second quote
      {"SELECT 'a'/*x*/;PRAGMA foo", false},
      {"SELECT 1;\tattach'x'as y", false},
      {"SELECT 1/**/vacuum", false},
      {"vacuum;", false},
  };
  for (const auto& [sql, allowed] : cases) EXPECT_EQ(statement_allowed(sql), allowed) << sql;
}

TEST(StatementGuard, WordsAreSplitByEveryOtherCharacter) {
  EXPECT_FALSE(statement_allowed("SELECT(vacuum)"));
  EXPECT_FALSE(statement_allowed("x.attach"));
  EXPECT_TRUE(statement_allowed("x.attach_me"));
  EXPECT_TRUE(statement_allowed("vacuum2"));
}

TEST(Authorizer, Table) {
  struct Case {
    int action;
    const char* arg1;
    const char* arg2;
    int answer;
  };
  const std::vector<Case> cases = {
      {SQLITE_ATTACH, "/tmp/x.db", nullptr, SQLITE_DENY},
      {SQLITE_ATTACH, "", nullptr, SQLITE_DENY},  // VACUUM's own attach
      {SQLITE_DETACH, "x", nullptr, SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "load_extension", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "Load_Extension", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "lower", SQLITE_OK},
      {SQLITE_PRAGMA, "data_version", nullptr, SQLITE_OK},
      {SQLITE_PRAGMA, "DATA_VERSION", nullptr, SQLITE_OK},
      {SQLITE_PRAGMA, "data_version", "1", SQLITE_DENY},
      {SQLITE_PRAGMA, "table_info", "t", SQLITE_DENY},
      {SQLITE_PRAGMA, "journal_mode", nullptr, SQLITE_DENY},
      {SQLITE_SELECT, nullptr, nullptr, SQLITE_OK},
      {SQLITE_INSERT, "t", nullptr, SQLITE_OK},
      {SQLITE_CREATE_VTABLE, "f", "fts5", SQLITE_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(authorize(nullptr, c.action, c.arg1, c.arg2, "main", nullptr), c.answer)
        << c.action << " " << (c.arg1 ? c.arg1 : "-") << " " << (c.arg2 ? c.arg2 : "-");
}

}  // namespace
