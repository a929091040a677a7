/*
 * Provides the plain data side of custom schemes: a header list, ready-made responses, and the
 * splitting and decoding of addresses. Header names are lower-cased on the way in and again on
 * lookup, which makes matching case-insensitive. split_uri leaves escapes alone, so a caller that
 * needs the decoded path passes it to percent_decode afterwards.
 */
#include "shell/scheme.h"

#include <algorithm>
#include <cctype>

namespace norvane::shell {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
}  // namespace

void Headers::add(std::string_view name, std::string_view value) {
  items_.emplace_back(lower(name), std::string(value));
}

void Headers::set(std::string_view name, std::string_view value) {
  std::string key = lower(name);
  // Removes every entry of that name, whereas add keeps duplicates and get returns the first of
  // them.
  std::erase_if(items_, [&](const auto& kv) { return kv.first == key; });
  items_.emplace_back(std::move(key), std::string(value));
}

std::optional<std::string> Headers::get(std::string_view name) const {
  std::string key = lower(name);
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return std::nullopt;
}

SchemeResponse SchemeResponse::text(int status, std::string_view message) {
  SchemeResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body.assign(message.begin(), message.end());
  return r;
}

SchemeResponse SchemeResponse::bytes(int status, std::string_view content_type,
                                     std::vector<std::uint8_t> body) {
  SchemeResponse r;
  r.status = status;
  r.content_type = std::string(content_type);
  r.body = std::move(body);
  return r;
}

void split_uri(std::string_view uri, std::string& host, std::string& path,
               std::string& query) {
  host.clear();
  path.clear();
  query.clear();
  auto sep = uri.find("://");
  std::string_view rest = sep == std::string_view::npos ? uri : uri.substr(sep + 3);
  // The fragment goes first, so that a "/" or "?" inside it is not taken for the start of a path
  // or query.
  auto hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  auto slash = rest.find_first_of("/?");
  host = std::string(rest.substr(0, slash));
  if (slash == std::string_view::npos) {
    path = "/";
    return;
  }
  rest = rest.substr(slash);
  auto q = rest.find('?');
  path = std::string(rest.substr(0, q));
  if (path.empty()) path = "/";
  if (q != std::string_view::npos) query = std::string(rest.substr(q + 1));
}

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must exist: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65, the letter "A".
    // A "+" is copied unchanged.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace norvane::shell
