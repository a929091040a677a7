// Serves the embedded web application on the asset scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app_context.h"
#include "shell/scheme.h"

namespace norvane::shell {

class AssetServer {
 public:
  explicit AssetServer(const AppContext& context);

  // The table entry that serves `raw_path` (as the request names it): the
  // path as is, then with ".html", then with "/index.html", else
  // "index.html". nullptr when even index.html is missing.
  const EmbeddedAsset* resolve(std::string_view raw_path) const;

  // The full response for a GET of `raw_path`.
  SchemeResponse serve(std::string_view raw_path) const;

  static std::string_view mime_type(std::string_view path);

 private:
  const EmbeddedAsset* find(const std::string& path) const;

  const AppContext& context_;
  std::string html_policy_;
  std::unordered_map<std::string_view, const EmbeddedAsset*> by_path_;
};

// Decompresses brotli bytes; std::nullopt when the data is damaged.
std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::uint8_t* data,
                                                           std::size_t size);

}  // namespace norvane::shell
