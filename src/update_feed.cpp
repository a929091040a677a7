/*
 * Fetches an update manifest, decides whether it offers something newer for this installation, and
 * downloads the package with libcurl. The installed package kind becomes an ordered list of target
 * names, the first of which found in the manifest supplies the url and signature. Both transfers
 * use the same handle setup, check the address before connecting, and stop in their write callback
 * on a non-success status or too much data. Failures come back as text for the user. The signature
 * is handed on as text and is not checked here.
 */
#include "update_feed.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app_context.h"

namespace norvane::update_feed {

namespace {

// 1 MiB, or 1048576 bytes.
constexpr std::size_t kManifestLimit = 1u << 20;
// 4 GiB; the 64-bit literal is needed because 4 << 30 does not fit in a 32-bit int.
constexpr std::uint64_t kPackageLimit = 4ull << 30;

std::string lower(std::string_view s) {
  std::string out(s);
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Every transfer passes through here, and the flag lets the global setup run once even when
// several threads start together.
void curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL's scheme and host as curl reads them.
bool url_parts(std::string_view url, std::string& scheme, std::string& host, std::string& path) {
  // Curl's own parser is used so that the host and scheme being judged are the ones a transfer
  // would use.
  CURLU* u = curl_url();
  if (!u) return false;
  std::string text(url);
  bool ok = curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  auto take = [&](CURLUPart part, std::string& out) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK) return false;
    out = v;
    curl_free(v);
    return true;
  };
  // Stops at the first part that fails, so on false the outputs may be only partly filled.
  ok = ok && take(CURLUPART_SCHEME, scheme) && take(CURLUPART_HOST, host) && take(CURLUPART_PATH, path);
  curl_url_cleanup(u);
  return ok;
}

// Owns one curl handle. Curl keeps the address of the error buffer inside this object, so the
// object must stay where it is while the handle lives. A null handle after construction means
// setup failed, and callers test for it before anything else.
struct Transfer {
  CURL* curl = nullptr;
  char error[CURL_ERROR_SIZE] = {0};
  long refused_status = 0;  // a non-success status seen before any body was kept
  explicit Transfer(const std::string& url, bool allow_loopback_http) {
    curl_ready();
    curl = curl_easy_init();
    if (!curl) return;
    const char* protocols = allow_loopback_http ? "http,https" : "https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The same list governs the first request and redirects, so without the loopback option a
    // redirect to plain http is refused.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for timeouts, which do not mix with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Gives up after 60 s below 1 byte per second. There is no limit on the total time, so a large
    // package on a slow line can still finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    std::string agent = "Norvane/" + std::string(AppContext::kVersion);
    // Curl copies string options, so the local string may go out of scope.
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  }
  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
  }
  long status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  // False (and the status kept) when the response is not a success.
  bool accept_body() {
    // Meant for the write callbacks: on false they return 0, which makes curl abort, so the body
    // of an error page such as a 404 never reaches the manifest text or the package file.
    long code = status();
    if (code >= 200 && code < 300) return true;
    refused_status = code;
    return false;
  }
  std::string failure(CURLcode rc) const {
    // The buffer holds the more detailed message but can stay empty; the general text for the code
    // then stands in.
    std::string text = error[0] ? error : curl_easy_strerror(rc);
    return "Could not reach the update server: " + text;
  }
};

}  // namespace

// The AppImage variable is tested first, so it wins even where a Debian or RPM package is also
// present. The RPM case needs both the program's documentation folder and an RPM database. The
// error-code overloads make a failed test count as false instead of throwing.
std::optional<PackageKind> installation_kind() {
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage && *appimage) return PackageKind::AppImage;
  std::error_code ec;
  std::string name(AppContext::kShortName);
  if (std::filesystem::exists("/var/lib/dpkg/info/" + name + ".list", ec)) return PackageKind::Deb;
  if (std::filesystem::exists("/usr/share/doc/" + name, ec) && std::filesystem::exists("/var/lib/rpm", ec))
    return PackageKind::Rpm;
  return std::nullopt;
}

// Most specific first: Deb on x86_64 gives "linux-x86_64-deb", then "linux-x86_64". The plain name
// is added for any kind, or none, so the list is never empty.
std::vector<std::string> platform_targets(std::optional<PackageKind> kind, std::string_view arch) {
  std::string base = "linux-" + std::string(arch);
  std::vector<std::string> out;
  if (kind == PackageKind::AppImage) out.push_back(base + "-appimage");
  if (kind == PackageKind::Deb) out.push_back(base + "-deb");
  if (kind == PackageKind::Rpm) out.push_back(base + "-rpm");
  out.push_back(base);
  return out;
}

// Looks at the path alone and ignores case, so "/app.DEB?v=2" is still a Debian package.
std::optional<PackageKind> package_kind(std::string_view url) {
  std::string scheme, host, path;
  if (!url_parts(url, scheme, host, path)) return std::nullopt;
  path = lower(path);
  if (ends_with(path, ".appimage")) return PackageKind::AppImage;
  if (ends_with(path, ".deb")) return PackageKind::Deb;
  if (ends_with(path, ".rpm")) return PackageKind::Rpm;
  return std::nullopt;
}

bool address_allowed(std::string_view url, bool allow_loopback_http) {
  std::string scheme, host, path;
  if (!url_parts(url, scheme, host, path)) return false;
  scheme = lower(scheme);
  if (scheme == "https") return true;
  if (scheme != "http" || !allow_loopback_http) return false;
  host = lower(host);
  // Curl keeps the brackets around an IPv6 host, hence "[::1]". Names are compared whole, so
  // "localhost.example" does not match.
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Has three outcomes: an update, an empty optional when the offered version is not newer, or an
// error text. The targets must not be empty, as the last one is named in the final message.
std::variant<std::optional<Update>, std::string> read_manifest(std::string_view text,
                                                                const std::vector<std::string>& targets,
                                                                bool allow_loopback_http) {
  const std::string bad = "The update feed sent an invalid manifest";
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return bad;
  auto version = j.find("version");
  if (version == j.end() || !version->is_string()) return bad + ": it names no version";
  std::string v = version->get<std::string>();
  SemVer parsed;
  if (!parse_semver(v, parsed)) return bad + ": \"" + v + "\" is not a version";
  // Returns before the notes and platforms are looked at, so faults in those parts of a manifest
  // that is not newer are not reported.
  if (!AppContext::is_newer_version(v)) return std::optional<Update>();

  Update update;
  update.version = v;
  auto notes = j.find("notes");
  if (notes != j.end() && !notes->is_null()) {
    if (!notes->is_string()) return bad + ": its notes are not text";
    update.notes = notes->get<std::string>();
  }
  auto platforms = j.find("platforms");
  if (platforms == j.end() || !platforms->is_object()) return bad + ": it lists no platforms";
  // The first target present decides. If "linux-x86_64-deb" exists but lacks a signature, that is
  // an error, and the plain "linux-x86_64" entry is not tried.
  for (const auto& target : targets) {
    auto entry = platforms->find(target);
    if (entry == platforms->end()) continue;
    if (!entry->is_object()) return bad + ": its entry for " + target + " is not an object";
    auto url = entry->find("url");
    auto sig = entry->find("signature");
    if (url == entry->end() || !url->is_string() || sig == entry->end() || !sig->is_string())
      return bad + ": its entry for " + target + " needs a url and a signature";
    update.url = url->get<std::string>();
    update.signature = sig->get<std::string>();
    if (!address_allowed(update.url, allow_loopback_http))
      return "The update feed offers a package that is not served over HTTPS";
    return std::optional<Update>(std::move(update));
  }
  return "The update feed has no update for this platform (" + targets.back() + ")";
}

FetchResult fetch_text(const std::string& url, bool allow_loopback_http) {
  FetchResult result;
  if (!address_allowed(url, allow_loopback_http)) {
    result.error = "The update feed's address is not an HTTPS address";
    return result;
  }
  Transfer t(url, allow_loopback_http);
  if (!t.curl) return {{}, "Could not start the update check"};
  struct Sink {
    Transfer* t;
    std::string* body;
    bool too_large = false;
  } sink{&t, &result.body};
  curl_easy_setopt(t.curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &sink);
  // The plus sign turns the lambda into an ordinary function pointer, which is needed because
  // curl_easy_setopt takes variadic arguments.
  curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* p) -> size_t {
    auto* s = static_cast<Sink*>(p);
    if (!s->t->accept_body()) return 0;
    // Tested before appending, so the kept body never passes the limit, whatever length the server
    // announced.
    if (s->body->size() + n > kManifestLimit) {
      s->too_large = true;
      return 0;
    }
    s->body->append(data, n);
    return n;
  });
  CURLcode rc = curl_easy_perform(t.curl);
  long status = t.refused_status ? t.refused_status : t.status();
  // The order matters: when the callback stops a transfer, curl reports only a write error, so the
  // causes recorded here are tested first. An error status with no body never reaches the callback
  // and is caught by the status test; status 0 means no response and falls through to curl's own
  // error.
  if (sink.too_large)
    result.error = "The update feed sent an invalid manifest: it is too large";
  else if (status && (status < 200 || status >= 300))
    result.error = "The update check failed with status: " + std::to_string(status);
  else if (rc != CURLE_OK)
    result.error = t.failure(rc);
  // Drops a partly received body, so text never comes together with an error.
  if (!result.error.empty()) result.body.clear();
  return result;
}

// Writes at the descriptor's current position and leaves it open. After a failure the file may
// hold part of the package, so the caller must discard it whenever the returned text is not empty.
std::string download(const std::string& url, int fd, bool allow_loopback_http, const DownloadProgress& progress) {
  if (!address_allowed(url, allow_loopback_http)) return "The update package is not served over HTTPS";
  Transfer t(url, allow_loopback_http);
  if (!t.curl) return "Could not start the download";
  struct Sink {
    Transfer* t;
    int fd;
    const DownloadProgress* progress;
    std::uint64_t total = 0;
    bool write_failed = false, too_large = false;
  } sink{&t, fd, &progress};
  curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* p) -> size_t {
    auto* s = static_cast<Sink*>(p);
    if (!s->t->accept_body()) return 0;
    if (s->total + n > kPackageLimit) {
      s->too_large = true;
      return 0;
    }
    for (size_t done = 0; done < n;) {
      // write may take only part of the block, so the loop carries on from where it stopped and
      // retries after a signal. A result of 0 counts as failure, as it could otherwise loop
      // forever.
      ssize_t w = ::write(s->fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        s->write_failed = true;
        return 0;
      }
      done += static_cast<size_t>(w);
    }
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    s->total = s->total > kMax - n ? kMax : s->total + n;
    // Stays negative when the server sent no length; progress then gets the running total without
    // an expected size.
    curl_off_t length = -1;
    curl_easy_getinfo(s->t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    (*s->progress)(s->total, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                         : std::nullopt);
    return n;
  });
  CURLcode rc = curl_easy_perform(t.curl);
  long status = t.refused_status ? t.refused_status : t.status();
  // Local causes come first, since each of them also shows up as a curl write error that would
  // wrongly blame the server.
  if (sink.write_failed) return "The update could not be saved to a temporary file";
  if (sink.too_large) return "The update package is too large";
  if (status && (status < 200 || status >= 300)) return "Download request failed with status: " + std::to_string(status);
  if (rc != CURLE_OK) return t.failure(rc);
  return {};
}

}  // namespace norvane::update_feed
