// The program's fixed configuration: identity, version, content security
// policy, update feed, window icon, embedded assets and the permission table
// of the command bridge. Built once at start-up; read-only afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct EmbeddedAsset {
  std::string_view path;  // "index.html", "assets/main-abc.js", ...
  const unsigned char* data;
  std::size_t size;  // compressed size
};

struct AssetSet {
  const EmbeddedAsset* entries = nullptr;
  std::size_t count = 0;
  // One "'sha256-…'" source per script file and for the inline script(s)
  // of index.html.
  std::vector<std::string> script_hashes;
};

// The six framework operations the page may call, each only from "main".
enum class FrameworkOp { Listen, Unlisten, Minimize, SetFocus, SetTheme, Show };

struct Permission {
  std::string_view name;  // as the page names it, e.g. "event.listen"
  FrameworkOp op;
};

struct AppContext {
  static constexpr std::string_view kProductName = "Norvane";
  static constexpr std::string_view kVersion = "0.13.0";
  static constexpr std::string_view kIdentifier = "app.norvane.desktop";
  static constexpr std::string_view kShortName = "norvane";
  static constexpr std::string_view kDevUrl = "http://localhost:5175/";
  static constexpr std::string_view kMainWindow = "main";

  // The page's own origin under the asset scheme, and the bridge's endpoints.
  static constexpr std::string_view kAssetScheme = "norvane";
  static constexpr std::string_view kOrigin = "norvane://localhost";
  static constexpr std::string_view kIpcScheme = "nvipc";
  static constexpr std::string_view kIpcLoopback = "http://nvipc.localhost";

  static constexpr std::string_view kUpdateEndpoint =
      "https://downloads.norvane.app/downloads/desktop/latest.json";
  static constexpr std::string_view kUpdateInstallMode = "passive";

  AssetSet assets;
  std::string description;  // package description with its build stamp
  std::string update_pubkey;  // base64 of a minisign public-key file

  // The base policy: eight directives, in order, joined by "; ".
  std::string base_policy() const;
  // The policy served with every HTML response: the base policy with every
  // script hash added to script-src.
  std::string html_policy() const;

  // The framework operations granted to the window "main"; nullptr when the
  // page may not call `name`.
  static const Permission* find_permission(std::string_view name);
  static const std::vector<Permission>& permissions();

  // The default window icon: 32x32 RGBA, 4096 bytes.
  static const std::array<std::uint8_t, 32 * 32 * 4>& default_icon();

  // Semantic-version comparison used by the update check: true when `other`
  // is newer than `kVersion`. Unparsable versions are never newer.
  static bool is_newer_version(std::string_view other);
};

// Builds the context from the embedded asset set. Throws on a broken build
// (a setting that does not parse).
AppContext build_context(AssetSet assets);

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // pre-release, empty for a release
};
bool parse_semver(std::string_view text, SemVer& out);
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace norvane
