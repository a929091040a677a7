/*
 * Turns a requested path into a full response from the files built into the program. The
 * constructor indexes the context's asset table by path; serve picks an entry through resolve,
 * unpacks its brotli data and sets the content type, adding the content security policy to HTML.
 * Nothing unpacked is kept, so each request decompresses its file again.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

namespace norvane::shell {

AssetServer::AssetServer(const AppContext& context)
    : context_(context), html_policy_(context.html_policy()) {
  // The index points into the context's table, so the context must outlive the server. Of two
  // entries with the same path, emplace keeps the first.
  for (std::size_t i = 0; i < context.assets.count; ++i)
    by_path_.emplace(context.assets.entries[i].path, &context.assets.entries[i]);
}

const EmbeddedAsset* AssetServer::find(const std::string& path) const {
  auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

const EmbeddedAsset* AssetServer::resolve(std::string_view raw_path) const {
  std::string_view p = raw_path;
  // One trailing slash goes here and all leading ones below: "/docs/" becomes "docs", which tries
  // docs, docs.html, docs/index.html and then index.html.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p).value_or(std::string(p));
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  if (auto* a = find(path)) return a;
  if (auto* a = find(path + ".html")) return a;
  if (auto* a = find(path + "/index.html")) return a;
  return find("index.html");
}

std::string_view AssetServer::mime_type(std::string_view path) {
  // Matching is case-sensitive and uses the last dot: app.js.map counts as map, while LOGO.PNG
  // falls through to application/octet-stream.
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  static const std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
      {"map", "application/json"},
      {"xml", "application/xml"},
  };
  for (const auto& [e, t] : types)
    if (e == ext) return t;
  return "application/octet-stream";
}

SchemeResponse AssetServer::serve(std::string_view raw_path) const {
  const EmbeddedAsset* asset = resolve(raw_path);
  if (!asset) return SchemeResponse::text(500, "The application files are missing from this build");
  auto bytes = brotli_decompress(asset->data, asset->size);
  if (!bytes)
    return SchemeResponse::text(500, "The file " + std::string(asset->path) + " could not be read");
  // The type follows the entry found, not the request, so an unknown route answered with
  // index.html still gets text/html and the policy.
  SchemeResponse r = SchemeResponse::bytes(200, mime_type(asset->path), std::move(*bytes));
  if (asset->path.size() >= 5 && asset->path.substr(asset->path.size() - 5) == ".html")
    r.headers.set("Content-Security-Policy", html_policy_);
  return r;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(const std::uint8_t* data,
                                                           std::size_t size) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t avail_in = size;
  const std::uint8_t* next_in = data;
  BrotliDecoderResult res;
  // The decoder has the whole input from the start, so if it asks for more the data is cut short
  // and the result is std::nullopt. Output of 150000 bytes takes three passes, the last adding
  // 18928.
  do {
    std::uint8_t buf[65536];
    std::size_t avail_out = sizeof buf;
    std::uint8_t* next_out = buf;
    res = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buf, next_out);
  } while (res == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  if (res != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace norvane::shell
