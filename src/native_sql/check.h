// The statement guard: a word check on SQL text from the page, run before
// the text reaches SQLite, and the connection's authorizer behind it.
#pragma once

#include <array>
#include <string_view>

namespace norvane::native_sql {

// False when the text, with its comments and string literals blanked out,
// holds one of the words load_extension, attach, detach, pragma or vacuum
// (ignoring letter case). Words are runs of ASCII letters, digits, "_" and
// non-ASCII bytes.
//
// Double-quoted identifiers are not understood, so `SELECT "it's"; VACUUM`
// passes: the authorizer is what actually denies those statements.
bool statement_allowed(std::string_view sql);

// The SQL functions of the system library that reach files, native pointers
// or the process: loading code, registering or reading FTS3 tokenizer
// function tables, handing out the FTS5 extension table, writing to the
// library's log, and the R-tree debugging readers that decode raw node bytes.
inline constexpr std::array<std::string_view, 6> kDeniedFunctions = {
    "load_extension", "fts3_tokenizer", "fts5", "sqlite_log", "rtreenode", "rtreedepth"};

// The SQLite authorizer callback: denies ATTACH, DETACH (and so VACUUM, whose
// work attaches a database), the functions above and every PRAGMA except
// data_version without an argument, which FTS5 issues itself.
int authorize(void* context, int action, const char* arg1, const char* arg2, const char* db_name,
              const char* trigger);

}  // namespace norvane::native_sql
