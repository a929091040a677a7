/*
 * Finds the per-user configuration and data folders, and turns window geometry into a JSON object
 * with one member per window label and back. Reading is forgiving: a file that is missing or does
 * not parse gives an empty map, and an entry without a usable size is dropped while the others are
 * kept. Writing fills a temporary file beside the real one and then renames it, so a failed write
 * leaves the earlier file in place.
 */
#include "shell/window_state.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

namespace norvane::shell {

namespace {
// A variable that is empty or holds a relative path such as "conf" counts as unset. An empty
// result means no base is known; the callers pass it on as it is, since appending the identifier
// would give a path relative to the working directory.
std::filesystem::path base_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v && std::filesystem::path(v).is_absolute()) return v;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / fallback;
}
}  // namespace

std::filesystem::path config_dir(const std::string& identifier) {
  auto base = base_dir("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / identifier;
}

std::filesystem::path data_dir(const std::string& identifier) {
  auto base = base_dir("XDG_DATA_HOME", ".local/share");
  return base.empty() ? base : base / identifier;
}

GeometryMap load_geometry(const std::filesystem::path& file) {
  GeometryMap out;
  std::ifstream in(file);
  if (!in) return out;
  // With exceptions turned off, bad input gives a discarded value, which is not an object.
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object()) return out;
  for (auto& [label, v] : j.items()) {
    if (!v.is_object()) continue;
    WindowGeometry g;
    auto num = [&](const char* k) -> std::optional<int> {
      if (v.contains(k) && v[k].is_number_integer()) return v[k].get<int>();
      return std::nullopt;
    };
    auto flag = [&](const char* k, bool dflt) {
      return v.contains(k) && v[k].is_boolean() ? v[k].get<bool>() : dflt;
    };
    g.width = num("width").value_or(0);
    g.height = num("height").value_or(0);
    g.x = num("x");
    g.y = num("y");
    g.maximized = flag("maximized", false);
    g.fullscreen = flag("fullscreen", false);
    g.decorated = flag("decorated", true);
    // A missing or non-integer size has become 0 by now, so it drops the whole entry, position and
    // flags included.
    if (g.width <= 0 || g.height <= 0 || g.width > 100000 || g.height > 100000) continue;
    out[label] = g;
  }
  return out;
}

bool save_geometry(const std::filesystem::path& file, const GeometryMap& map) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [label, g] : map) {
    nlohmann::json w = {{"width", g.width},       {"height", g.height},
                        {"maximized", g.maximized}, {"fullscreen", g.fullscreen},
                        {"decorated", g.decorated}};
    if (g.x) w["x"] = *g.x;
    if (g.y) w["y"] = *g.y;
    j[label] = w;
  }
  std::error_code ec;
  // A failure here is not tested on its own: without the folder, opening the temporary file fails.
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    // The enclosing scope closes the stream before the rename.
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << j.dump(2);
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace norvane::shell
