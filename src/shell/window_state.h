// Window geometry kept between runs in ".window-state.json" in the
// configuration folder: size, position, maximized, fullscreen and
// decorations, per window label. Visibility is not kept.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace norvane::shell {

struct WindowGeometry {
  int width = 0, height = 0;
  std::optional<int> x, y;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
};

using GeometryMap = std::map<std::string, WindowGeometry>;

// $XDG_CONFIG_HOME (else ~/.config) followed by `identifier`.
std::filesystem::path config_dir(const std::string& identifier);
// $XDG_DATA_HOME (else ~/.local/share) followed by `identifier`; empty when
// neither the variable nor $HOME is set.
std::filesystem::path data_dir(const std::string& identifier);

GeometryMap load_geometry(const std::filesystem::path& file);
// Writes through a temporary file and a rename. False on failure.
bool save_geometry(const std::filesystem::path& file, const GeometryMap& map);

}  // namespace norvane::shell
