/*
 * Pins down the two guards on SQL: statement_allowed(), which judges a statement by the words in
 * its text, and authorize(), which answers SQLite's authorizer calls by action code and arguments.
 * Tables of cases fix the expected answers of both. The last test then asks the linked SQLite
 * library for its functions and wants each one either denied or on a reviewed list. The guards
 * work at different levels, so a text that passes the first may still be refused by the second.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

#include "native_sql/check.h"

using norvane::native_sql::authorize;
using norvane::native_sql::statement_allowed;

namespace {

TEST(StatementGuard, AllowedAndRefusedTexts) {
  // Each pair is a text and whether it may run. Forbidden words count in any letter case, but not
  // inside single quotes or comments, and an unclosed quote or comment reaches to the end of the
  // text. 'it''s a vacuum' can be read as two literals, 'it' and 's a vacuum', so the word stays
  // quoted. In the double-quoted case the apostrophe of "it's" opens a literal that ends just
  // before copy.db, which hides VACUUM.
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
  // The text is printed on failure, since the line number is the same for every case.
  for (const auto& [sql, allowed] : cases) EXPECT_EQ(statement_allowed(sql), allowed) << sql;
}

TEST(StatementGuard, WordsAreSplitByEveryOtherCharacter) {
  // Brackets and dots end a word, so "SELECT(vacuum)" holds the words SELECT and vacuum, and the
  // second is refused.
  EXPECT_FALSE(statement_allowed("SELECT(vacuum)"));
  EXPECT_FALSE(statement_allowed("x.attach"));
  // Underscores and digits belong to a word: "attach_me" and "vacuum2" are each one longer word
  // and pass.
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
      {SQLITE_FUNCTION, nullptr, "fts3_tokenizer", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "FTS3_TOKENIZER", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "fts5", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "sqlite_log", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "rtreenode", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "rtreedepth", SQLITE_DENY},
      {SQLITE_FUNCTION, nullptr, "fts5_source_id", SQLITE_OK},
      {SQLITE_FUNCTION, nullptr, "snippet", SQLITE_OK},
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
  // The context and the last argument are null and the database is "main" in every case, so the
  // answers can differ only by action and arguments. Null arguments print as "-", because a null
  // char pointer must not be streamed.
  for (const auto& c : cases)
    EXPECT_EQ(authorize(nullptr, c.action, c.arg1, c.arg2, "main", nullptr), c.answer)
        << c.action << " " << (c.arg1 ? c.arg1 : "-") << " " << (c.arg2 ? c.arg2 : "-");
}

// Every SQL function the system library offers has been looked at: either
// it is denied above, or it computes on its arguments and the database only.
// A library upgrade that brings a new function fails here until it is
// reviewed.
TEST(Authorizer, EveryLibraryFunctionIsReviewed) {
  // Names belong here only if authorize() lets them through, as the loop below also fails a name
  // that is both denied and listed. A listed name the library lacks does no harm, since only names
  // the library reports are looked up.
  static const std::set<std::string> kReviewed = {
      "->", "->>", "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "bm25",
      "ceil", "ceiling", "changes", "char", "coalesce", "concat", "concat_ws", "cos", "cosh", "count",
      "cume_dist", "current_date", "current_time", "current_timestamp", "date", "datetime", "degrees",
      "dense_rank", "exp", "first_value", "floor", "format", "fts5_source_id", "glob", "group_concat",
      "hex", "highlight", "ifnull", "iif", "instr", "json", "json_array", "json_array_length",
      "json_extract", "json_group_array", "json_group_object", "json_insert", "json_object",
      "json_patch", "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid",
      "julianday", "lag", "last_insert_rowid", "last_value", "lead", "length", "like", "likelihood",
      "likely", "ln", "log", "log10", "log2", "lower", "ltrim", "match", "matchinfo", "max", "min", "mod",
      "nth_value", "ntile", "nullif", "offsets", "optimize", "percent_rank", "pi", "pow", "power",
      "printf", "quote", "radians", "random", "randomblob", "rank", "replace", "round", "row_number",
      "rtreecheck", "rtrim", "sign", "sin", "sinh", "snippet", "soundex", "sqlite_compileoption_get",
      "sqlite_compileoption_used", "sqlite_source_id", "sqlite_version", "sqrt", "strftime", "substr",
      "substring", "subtype", "sum", "tan", "tanh", "time", "total", "total_changes", "trim", "trunc",
      "typeof", "unhex", "unicode", "unixepoch", "unlikely", "upper", "zeroblob"};
  sqlite3* db = nullptr;
  // ASSERT ends the test at once, because the steps after it need an open database.
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT DISTINCT name FROM pragma_function_list", -1, &st, nullptr),
            SQLITE_OK);
  // The set holds copies, since SQLite's column text is valid only until the next step or
  // finalize.
  std::set<std::string> seen;
  while (sqlite3_step(st) == SQLITE_ROW) seen.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  // With an empty or cut-short listing the loop below would pass while testing little or nothing.
  ASSERT_GT(seen.size(), 50u);
  for (const auto& name : seen) {
    // The two checks together demand exactly one of denied and reviewed. "lower" is allowed and
    // listed, "load_extension" denied and unlisted, so both pass. A new function that is neither
    // fails the first check; a denied name added to the list fails the second.
    bool denied = authorize(nullptr, SQLITE_FUNCTION, nullptr, name.c_str(), "main", nullptr) == SQLITE_DENY;
    EXPECT_TRUE(denied || kReviewed.count(name) > 0) << "SQL function not reviewed: " << name;
    EXPECT_FALSE(denied && kReviewed.count(name) > 0) << name;
  }
  // Makes sure the denial of this function was tried on a library that really offers it. A library
  // built without it fails here, even if every other name passes.
  EXPECT_EQ(seen.count("fts3_tokenizer"), 1u) << "the library this test was written against has it";
}

}  // namespace
