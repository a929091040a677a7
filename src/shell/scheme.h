// Custom URI schemes: the request a scheme handler sees and how it answers.
// Handlers are plain C++ over these types so they can be tested without a
// web engine; shell/scheme_gtk.cpp adapts them to WebKitGTK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvane::shell {

// Header list with case-insensitive names (stored lower-cased).
class Headers {
 public:
  void add(std::string_view name, std::string_view value);
  void set(std::string_view name, std::string_view value);
  std::optional<std::string> get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

struct SchemeRequest {
  std::string method;  // upper-case, e.g. "POST"
  std::string uri;     // the whole address
  std::string host;    // "localhost"
  std::string path;    // raw path, e.g. "/open" (not percent-decoded)
  std::string query;   // text after "?", without it; empty when none
  Headers headers;
  std::vector<std::uint8_t> body;
  // True when the request comes from the web view of the window "main".
  bool from_main_window = false;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  Headers headers;
  std::vector<std::uint8_t> body;
  // Takes the body back once the engine has read all of it, on the main
  // thread; without it the body is freed.
  std::function<void(std::vector<std::uint8_t>)> recycle;

  static SchemeResponse text(int status, std::string_view message);
  static SchemeResponse bytes(int status, std::string_view content_type,
                              std::vector<std::uint8_t> body);
};

// Answers a request exactly once. May be called from any thread; the answer
// is handed to the main thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

// Splits "scheme://host/path?query" into its parts (no decoding).
void split_uri(std::string_view uri, std::string& host, std::string& path,
               std::string& query);

// Percent-decodes `s`; returns std::nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace norvane::shell
