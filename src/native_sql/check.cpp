/*
 * Screens SQL in two stages: statement_allowed scans the raw text for whole refused words, and
 * authorize decides on the actions SQLite reports while compiling. The scan is a single pass that
 * skips comments and single-quoted strings. The authorizer works on parsed names, so quoting does
 * not affect it.
 */
#include "native_sql/check.h"

#include <sqlite3.h>

#include <array>
#include <cstring>

namespace norvane::native_sql {

namespace {

bool word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto c = static_cast<unsigned char>(a[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

bool refused_word(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kRefused = {"load_extension", "attach", "detach",
                                                               "pragma", "vacuum"};
  for (auto r : kRefused)
    if (equals_ignoring_case(word, r)) return true;
  return false;
}

bool same_name(const char* name, const char* lower) {
  return name != nullptr && equals_ignoring_case(name, lower);
}

// The table's entries are passed as C strings, so they must stay null-terminated literals.
bool denied_function(const char* name) {
  for (auto denied : kDeniedFunctions)
    if (same_name(name, denied.data())) return true;
  return false;
}

}  // namespace

bool statement_allowed(std::string_view sql) {
  const std::size_t n = sql.size();
  std::size_t word_start = n;  // n: not inside a word
  // Ends the open word at `at` and tells whether it is refused. Whole words count: "vacuum_log"
  // passes.
  auto end_word = [&](std::size_t at) {
    if (word_start == n) return false;
    bool refused = refused_word(sql.substr(word_start, at - word_start));
    word_start = n;
    return refused;
  };

  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(sql[i]);
    if (word_char(c)) {
      if (word_start == n) word_start = i;
      ++i;
      continue;
    }
    if (end_word(i)) return false;
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      auto close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      auto lf = sql.find('\n', i + 2);
      i = lf == std::string_view::npos ? n : lf;
    } else if (c == '\'') {
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == '\'') {
          // A doubled quote is an escaped one: 'it''s' is skipped as a single string.
          if (j + 1 < n && sql[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j < n ? j + 1 : n;
    } else {
      ++i;
    }
  }
  // A word touching the end of the text has had no separator to end it.
  return !end_word(n);
}

int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      // For this action SQLite passes the function name as the second argument; the first is null.
      return denied_function(arg2) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
      return same_name(arg1, "data_version") && arg2 == nullptr ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

}  // namespace norvane::native_sql
