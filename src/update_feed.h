// The update feed: its JSON manifest, which addresses may be fetched, and
// the HTTP requests for the manifest and the package.
//
// Manifest:
//   {"version": "0.14.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64-appimage": {"url": "https://…", "signature": "…"}, …}}
// "signature" is the minisign signature file of the package, in Base64.
// The entry used is the first of `platform_targets` the manifest has.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "updates.h"

namespace norvane::update_feed {

enum class PackageKind { AppImage, Deb, Rpm };

// How the running program was installed: an AppImage when $APPIMAGE is set,
// else a Debian or RPM package when the system's package database lists it.
std::optional<PackageKind> installation_kind();

// The manifest keys to look for, most specific first.
std::vector<std::string> platform_targets(std::optional<PackageKind> kind, std::string_view arch = "x86_64");

// The package kind an address names by its file suffix.
std::optional<PackageKind> package_kind(std::string_view url);

// Only HTTPS addresses are fetched; loopback HTTP ones too when allowed.
bool address_allowed(std::string_view url, bool allow_loopback_http);

// The update the manifest offers when its version is newer than ours, none
// when it is not, or the error text.
std::variant<std::optional<Update>, std::string> read_manifest(std::string_view text,
                                                                const std::vector<std::string>& targets,
                                                                bool allow_loopback_http);

struct FetchResult {
  std::string body;
  std::string error;  // empty on success
};

// GETs a small document (the manifest).
FetchResult fetch_text(const std::string& url, bool allow_loopback_http);

// GETs the package into `fd`, calling `progress` with the running total and
// the Content-Length (none when not sent) for every received chunk. Returns
// the error text, empty on success.
using DownloadProgress = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;
std::string download(const std::string& url, int fd, bool allow_loopback_http, const DownloadProgress& progress);

}  // namespace norvane::update_feed
