/*
 * Checks how bundled files are found, unpacked and served, and the fixed tables and rules of
 * AppContext. Fixture compresses plain text with Brotli, describes the results as embedded assets
 * and builds a context from them; an AssetServer on that context then resolves request paths and
 * returns the unpacked body with its headers. The context works on pointers into the test's own
 * data, so that data has to live as long as the server.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "app_context.h"
#include "shell/assets.h"

using namespace norvane;

namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the room available and comes back as the bytes written, which is why the buffer is
  // cut to it afterwards.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                        &size, out.data());
  out.resize(size);
  return out;
}

// Owns the compressed bytes that entries points to, and the entries that the asset set points to,
// so it must outlive any server built on ctx.
struct Fixture {
  std::vector<std::vector<std::uint8_t>> blobs;
  std::vector<EmbeddedAsset> entries;
  AppContext ctx;

  explicit Fixture(std::vector<std::pair<std::string_view, std::string_view>> files) {
    blobs.reserve(files.size());
    for (auto& [path, text] : files) {
      blobs.push_back(compress(text));
      entries.push_back({path, blobs.back().data(), blobs.back().size()});
    }
    AssetSet set;
    // Taken after the loop, because adding entries can move their storage.
    set.entries = entries.data();
    set.count = entries.size();
    // Fixed values, so that the policy test can look for them word for word.
    set.script_hashes = {"'sha256-AAA='", "'sha256-BBB='"};
    ctx = build_context(std::move(set));
  }
};

}  // namespace

TEST(AssetServer, ResolvesInLookupOrder) {
  Fixture f({{"index.html", "<html>root</html>"},
             {"about.html", "about"},
             {"docs/index.html", "docs"},
             {"assets/app.js", "js"},
             {"a b.txt", "space"}});
  shell::AssetServer server(f.ctx);
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/about", "about.html"},
      {"/docs", "docs/index.html"},
      {"/docs/", "docs/index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/w/abc/p/def", "index.html"},  // in-app address: the router reads it
      {"/missing.js", "index.html"},
  };
  // A path without an exact match is tried with .html and then as a folder's index.html. Anything
  // still unmatched gets the root page, even /missing.js, so a wrong script address answers with
  // HTML. Percent escapes are decoded before the lookup.
  for (const auto& c : cases) {
    const EmbeddedAsset* a = server.resolve(c.request);
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
  }
}

TEST(AssetServer, HtmlCarriesPolicyWithHashesOthersDoNot) {
  Fixture f({{"index.html", "<html></html>"}, {"assets/app.js", "console.log(1)"}});
  shell::AssetServer server(f.ctx);
  auto html = server.serve("/index.html");
  EXPECT_EQ(html.status, 200);
  EXPECT_EQ(html.content_type, "text/html; charset=utf-8");
  auto policy = html.headers.get("content-security-policy");
  ASSERT_TRUE(policy);
  // The hashes from the asset set follow the fixed script sources, in the order they were given.
  EXPECT_NE(policy->find("script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='"), std::string::npos);
  // The asset was stored compressed, so equal text shows that serve() unpacked it.
  EXPECT_EQ(std::string(html.body.begin(), html.body.end()), "<html></html>");

  auto js = server.serve("/assets/app.js");
  EXPECT_EQ(js.content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(js.headers.get("content-security-policy"));
  EXPECT_EQ(std::string(js.body.begin(), js.body.end()), "console.log(1)");
}

TEST(AssetServer, DamagedOrMissingFilesAnswer500) {
  // Not a valid Brotli stream: the lookup finds index.html, and only the unpacking fails.
  static const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0xff};
  EmbeddedAsset entry{"index.html", junk, sizeof junk};
  AssetSet set;
  set.entries = &entry;
  set.count = 1;
  AppContext ctx = build_context(std::move(set));
  shell::AssetServer server(ctx);
  EXPECT_EQ(server.serve("/").status, 500);

  // With no entries even the fallback page is absent, so there is nothing to resolve and the
  // answer is plain text.
  AppContext empty = build_context(AssetSet{});
  shell::AssetServer none(empty);
  auto r = none.serve("/");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
}

TEST(AssetServer, MimeTypes) {
  EXPECT_EQ(shell::AssetServer::mime_type("x/y.wasm"), "application/wasm");
  EXPECT_EQ(shell::AssetServer::mime_type("font.woff2"), "font/woff2");
  EXPECT_EQ(shell::AssetServer::mime_type("manifest.webmanifest"), "application/manifest+json");
  EXPECT_EQ(shell::AssetServer::mime_type("icon.svg"), "image/svg+xml");
  // Without an extension the type falls back to generic binary data.
  EXPECT_EQ(shell::AssetServer::mime_type("noext"), "application/octet-stream");
}

TEST(AppContext, PolicyHasEightDirectivesInOrder) {
  AppContext ctx = build_context(AssetSet{});
  // Compared as one whole string, so a changed source, order or space fails. The empty asset set
  // adds no hashes, and script-src ends after its fixed sources.
  EXPECT_EQ(ctx.base_policy(),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' https: blob: data:; media-src 'self' https: blob:; "
            "font-src 'self' data:; connect-src 'self' nvipc: http://nvipc.localhost qvsql: "
            "http://qvsql.localhost http://127.0.0.1:* http://localhost:* https: wss:");
}

TEST(AppContext, ExactlySixFrameworkOperations) {
  const char* granted[] = {"event.listen", "event.unlisten", "window.minimize",
                           "window.set_focus", "window.set_theme", "window.show"};
  for (auto* name : granted) EXPECT_NE(AppContext::find_permission(name), nullptr) << name;
  // The names above prove that six are present; the size proves that there is no seventh.
  EXPECT_EQ(AppContext::permissions().size(), 6u);
  // Near misses: other operations of the same groups, a capital letter, and the empty name. Lookup
  // is exact and case-sensitive.
  for (auto* name : {"window.close", "window.set_size", "event.emit", "Window.show", "webview.print", "shell.open",
                     "updater.check", ""})
    EXPECT_EQ(AppContext::find_permission(name), nullptr) << name;
}

TEST(AppContext, UpdateVersionComparison) {
  struct Case {
    const char* version;
    bool newer;
  } cases[] = {{"0.13.1", true},  {"0.14.0", true},  {"1.0.0", true},       {"v0.13.1", true},
               {"0.13.0", false}, {"0.12.9", false}, {"0.13.0-rc.1", false}, {"0.13.1-beta", true},
               {"junk", false},   {"0.13", false},   {"", false}};
  // The table fits a running version of 0.13.0 and has to move along with it. A leading v is
  // accepted, 0.13.0-rc.1 ranks below the release while 0.13.1-beta is above it, and text without
  // three number parts is never newer.
  for (const auto& c : cases) EXPECT_EQ(AppContext::is_newer_version(c.version), c.newer) << c.version;
}

TEST(AppContext, DefaultIconIs32x32Rgba) {
  const auto& icon = AppContext::default_icon();
  // 32 x 32 pixels at 4 bytes each.
  EXPECT_EQ(icon.size(), 4096u);
  // A corner pixel is transparent; the centre of the stroke is white; the
  // background is the brand blue.
  EXPECT_EQ(icon[3], 0);
  // Row 4, column 16: (4 x 32 + 16) x 4 = byte 576, where that pixel's red, green and blue begin.
  const std::uint8_t* bg = &icon[(4 * 32 + 16) * 4];
  EXPECT_EQ(bg[0], 0x1b);
  EXPECT_EQ(bg[1], 0x6e);
  EXPECT_EQ(bg[2], 0xf3);
}
