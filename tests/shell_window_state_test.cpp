/*
 * Checks how window geometry is saved and loaded, and where the data folder lies. The file tests
 * work in a temporary folder of their own, while the folder test changes the process environment
 * and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "shell/window_state.h"

using namespace norvane::shell;

namespace {
std::filesystem::path temp_dir() {
  // rand is not seeded and repeats its sequence in every run, so the pid keeps two processes apart
  // and rand separates calls within one.
  auto d = std::filesystem::temp_directory_path() / ("nv-geom-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(std::rand()));
  std::filesystem::create_directories(d);
  return d;
}
}  // namespace

TEST(WindowState, RoundTripsGeometryButNotVisibility) {
  auto dir = temp_dir();
  // The folder sub does not exist yet, so save_geometry has to create it.
  auto file = dir / "sub" / ".window-state.json";
  GeometryMap map;
  map["main"] = WindowGeometry{1300, 900, 40, 60, true, false, false};
  ASSERT_TRUE(save_geometry(file, map));
  auto back = load_geometry(file);
  ASSERT_EQ(back.count("main"), 1u);
  const auto& g = back["main"];
  EXPECT_EQ(g.width, 1300);
  EXPECT_EQ(g.height, 900);
  // The position is optional; -1 differs from both expected values, so a lost coordinate fails the
  // check.
  EXPECT_EQ(g.x.value_or(-1), 40);
  EXPECT_EQ(g.y.value_or(-1), 60);
  EXPECT_TRUE(g.maximized);
  EXPECT_FALSE(g.fullscreen);
  EXPECT_FALSE(g.decorated);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("visible"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(WindowState, DamagedOrOddFilesGiveDefaults) {
  auto dir = temp_dir();
  struct Case {
    const char* text;
    std::size_t windows;
  } cases[] = {
      {"not json", 0},
      {"[]", 0},
      {R"({"main": {"width": -5, "height": 100}})", 0},
      {R"({"main": {"width": "wide", "height": 100}})", 0},
      {R"({"main": {"width": 800, "height": 600}, "other": 3})", 1},
  };
  for (const auto& c : cases) {
    auto file = dir / ".window-state.json";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // load_geometry reads it.
    std::ofstream(file) << c.text;
    EXPECT_EQ(load_geometry(file).size(), c.windows) << c.text;
  }
  EXPECT_TRUE(load_geometry(dir / "missing.json").empty());
  std::filesystem::remove_all(dir);
}

TEST(WindowState, FoldersFollowXdgThenHome) {
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied at once, because setenv may invalidate what getenv returned. The old pointers serve
  // afterwards only to tell whether a variable was set.
  std::string saved_data = old_data ? old_data : "", saved_home = old_home ? old_home : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  EXPECT_EQ(data_dir("app.x"), std::filesystem::path("/tmp/xdg-data/app.x"));
  setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(data_dir("app.x"), std::filesystem::path("/home/u/.local/share/app.x"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_TRUE(data_dir("app.x").empty());
  // The variables are unset at this point, so one that did not exist before the test simply stays
  // unset.
  if (old_data) setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}
