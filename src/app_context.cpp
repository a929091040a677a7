/*
 * Puts together the content security policy, looks up page permissions, draws the default icon and
 * compares versions. build_context checks the compiled-in settings before it fills a context with
 * the assets and build values. html_policy depends on those assets, because it adds their script
 * hashes to the text from base_policy, whereas the static functions need no context. An update
 * check runs parse_semver on both versions and then compare_semver. The permission table and the
 * icon are created on first use and shared from then on.
 */
#include "app_context.h"

#include <charconv>
#include <stdexcept>

#ifndef NORVANE_BUILD_STAMP
#define NORVANE_BUILD_STAMP "ts00000000-0"
#endif
#ifndef NORVANE_UPDATE_PUBKEY
#define NORVANE_UPDATE_PUBKEY ""
#endif

namespace norvane {

namespace {

// Holds views only, so the text behind them must outlive the table.
struct Directive {
  std::string_view name;
  std::string_view sources;
};

std::string connect_sources() {
  std::string s = "'self' ";
  s += AppContext::kIpcScheme;
  s += ": ";
  s += AppContext::kIpcLoopback;
  // Plain http only to this machine (a local model server); everything else
  // goes over TLS.
  s += " qvsql: http://qvsql.localhost http://127.0.0.1:* http://localhost:* https: wss:";
  return s;
}

}  // namespace

std::string AppContext::base_policy() const {
  // Kept in a named variable because the connect-src entry only views it; a temporary would be
  // gone before the loop reads it.
  const std::string connect = connect_sources();
  const Directive directives[] = {
      {"default-src", "'self'"},
      {"script-src", "'self' 'wasm-unsafe-eval'"},
      {"worker-src", "'self' blob:"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' https: blob: data:"},
      {"media-src", "'self' https: blob:"},
      {"font-src", "'self' data:"},
      {"connect-src", connect},
  };
  std::string out;
  for (const auto& d : directives) {
    // The separator goes before each directive but the first, so the policy neither starts nor
    // ends with one.
    if (!out.empty()) out += "; ";
    out += d.name;
    out += ' ';
    out += d.sources;
  }
  return out;
}

// Each hash brings its own leading space, so the joined text fits straight after the last
// script-src source and before the next separator.
std::string AppContext::html_policy() const {
  std::string policy = base_policy();
  std::string hashes;
  for (const auto& h : assets.script_hashes) {
    hashes += ' ';
    hashes += h;
  }
  // Must match the script-src entry in base_policy word for word. If the two differ, the policy is
  // returned without hashes and the browser engine will refuse inline scripts.
  const std::string anchor = "script-src 'self' 'wasm-unsafe-eval'";
  auto pos = policy.find(anchor);
  if (pos != std::string::npos) policy.insert(pos + anchor.size(), hashes);
  return policy;
}

const std::vector<Permission>& AppContext::permissions() {
  static const std::vector<Permission> table = {
      {"event.listen", FrameworkOp::Listen},
      {"event.unlisten", FrameworkOp::Unlisten},
      {"window.minimize", FrameworkOp::Minimize},
      {"window.set_focus", FrameworkOp::SetFocus},
      {"window.set_theme", FrameworkOp::SetTheme},
      {"window.show", FrameworkOp::Show},
  };
  return table;
}

// Names match exactly, including case. The returned pointer refers to the static table and stays
// valid.
const Permission* AppContext::find_permission(std::string_view name) {
  for (const auto& p : permissions())
    if (p.name == name) return &p;
  return nullptr;
}

const std::array<std::uint8_t, 32 * 32 * 4>& AppContext::default_icon() {
  // Drawn once: a #1b6ef3 rounded square with two white strokes (an "N"),
  // the artwork of /icon.svg.
  static const auto icon = [] {
    // Zero-filled, so the pixels skipped below stay fully transparent.
    std::array<std::uint8_t, 32 * 32 * 4> px{};
    // Tests the pixel's centre: it is clamped to the inner square from 8 to 24 and must lie within
    // 7 of that point. Pixel (1,1) has offsets of 6.5, and 84.5 exceeds 49, so it is outside;
    // pixel (3,3) gives 40.5 and is inside.
    auto inside_rounded = [](int x, int y) {
      const double r = 7.0, lo = 1.0, hi = 31.0;
      double cx = x + 0.5, cy = y + 0.5;
      if (cx < lo || cy < lo || cx > hi || cy > hi) return false;
      double qx = cx < lo + r ? lo + r : (cx > hi - r ? hi - r : cx);
      double qy = cy < lo + r ? lo + r : (cy > hi - r ? hi - r : cy);
      double dx = cx - qx, dy = cy - qy;
      return dx * dx + dy * dy <= r * r;
    };
    // Projects the point onto the segment and clamps t to its ends, which gives strokes 3 pixels
    // wide with round caps. The two ends must differ, or the division is by zero.
    auto near_segment = [](double px_, double py_, double ax, double ay,
                           double bx, double by) {
      double vx = bx - ax, vy = by - ay;
      double t = ((px_ - ax) * vx + (py_ - ay) * vy) / (vx * vx + vy * vy);
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      double dx = px_ - (ax + t * vx), dy = py_ - (ay + t * vy);
      return dx * dx + dy * dy <= 1.5 * 1.5;
    };
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        std::uint8_t* p = &px[(y * 32 + x) * 4];
        if (!inside_rounded(x, y)) continue;
        double cx = x + 0.5, cy = y + 0.5;
        bool white = near_segment(cx, cy, 10, 22, 10, 10) ||
                     near_segment(cx, cy, 10, 10, 22, 22) ||
                     near_segment(cx, cy, 22, 22, 22, 10);
        p[0] = white ? 0xff : 0x1b;
        p[1] = white ? 0xff : 0x6e;
        p[2] = white ? 0xff : 0xf3;
        p[3] = 0xff;
      }
    }
    return px;
  }();
  return icon;
}

// Accepts an optional v, three numbers, a pre-release and build metadata, which is dropped:
// "v1.2.3-rc.1+5" gives 1, 2, 3 and "rc.1". On false the numbers in out are untouched, but pre may
// have changed.
bool parse_semver(std::string_view text, SemVer& out) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Build metadata is cut off first, so that the dash in "1.0.0+a-b" is not taken for the start of
  // a pre-release.
  auto build = text.find('+');
  if (build != std::string_view::npos) text = text.substr(0, build);
  auto dash = text.find('-');
  std::string_view core = text.substr(0, dash);
  out.pre = dash == std::string_view::npos ? "" : std::string(text.substr(dash + 1));
  if (dash != std::string_view::npos && out.pre.empty()) return false;
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    std::string_view num = i < 2 ? core.substr(0, dot) : core;
    if (num.empty() || (num.size() > 1 && num[0] == '0')) return false;
    // The error code catches values beyond 64 bits; the pointer check catches characters left
    // after the digits.
    auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), parts[i]);
    if (ec != std::errc() || ptr != num.data() + num.size()) return false;
    if (i < 2) {
      if (dot == std::string_view::npos) return false;
      core.remove_prefix(dot + 1);
    }
  }
  out.major = parts[0];
  out.minor = parts[1];
  out.patch = parts[2];
  return true;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre == b.pre) return 0;
  if (a.pre.empty()) return 1;  // a release is newer than its pre-releases
  if (b.pre.empty()) return -1;
  // Dot-separated identifiers: numeric ones compare numerically and sort
  // before alphanumeric ones.
  std::string_view x = a.pre, y = b.pre;
  // For "rc.2" and "rc.10" the first identifiers are equal, then 2 is found lower than 10 by its
  // length.
  while (!x.empty() && !y.empty()) {
    auto xd = x.find('.'), yd = y.find('.');
    std::string_view xi = x.substr(0, xd), yi = y.substr(0, yd);
    bool xn = !xi.empty() && xi.find_first_not_of("0123456789") == std::string_view::npos;
    bool yn = !yi.empty() && yi.find_first_not_of("0123456789") == std::string_view::npos;
    if (xn && yn) {
      // Without leading zeros the longer number is the larger, and equal lengths compare as text.
      // No conversion means no overflow.
      if (xi.size() != yi.size()) return xi.size() < yi.size() ? -1 : 1;
      if (xi != yi) return xi < yi ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;
    } else if (xi != yi) {
      return xi < yi ? -1 : 1;
    }
    x = xd == std::string_view::npos ? std::string_view{} : x.substr(xd + 1);
    y = yd == std::string_view::npos ? std::string_view{} : y.substr(yd + 1);
  }
  // With all shared identifiers equal, the longer list is newer: "alpha" comes before "alpha.1".
  if (x.empty() && y.empty()) return 0;
  return x.empty() ? -1 : 1;
}

// The current version itself and its own pre-releases give false; "v0.14.0" against 0.13.0 gives
// true.
bool AppContext::is_newer_version(std::string_view other) {
  SemVer ours, theirs;
  if (!parse_semver(kVersion, ours) || !parse_semver(other, theirs)) return false;
  return compare_semver(theirs, ours) > 0;
}

AppContext build_context(AssetSet assets) {
  SemVer v;
  if (!parse_semver(AppContext::kVersion, v))
    throw std::runtime_error("invalid application version");
  if (AppContext::kDevUrl.substr(0, 7) != "http://")
    throw std::runtime_error("invalid development address");
  // Wildcard characters are refused, so the main window's name cannot act as a pattern for several
  // windows.
  if (AppContext::kMainWindow.empty() ||
      AppContext::kMainWindow.find_first_of("*?[") != std::string_view::npos)
    throw std::runtime_error("invalid window pattern");
  AppContext ctx;
  ctx.assets = std::move(assets);
  ctx.description =
      std::string("Norvane, a local-first desktop workspace ") + NORVANE_BUILD_STAMP;
  ctx.update_pubkey = NORVANE_UPDATE_PUBKEY;
  return ctx;
}

}  // namespace norvane
