/*
 * Checks the search for a GPU render node against folders of ordinary files, so no graphics
 * hardware is needed and only names and permissions decide the result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/gpu.h"

using norvane::shell::has_gpu_render_node;

namespace {
std::filesystem::path fresh_dir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / ("nv-gpu-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}
// Writes one byte so that the file exists, then sets the mode with chmod, which the umask does not
// alter.
void touch(const std::filesystem::path& p, mode_t mode) {
  std::ofstream(p).put('\0');
  chmod(p.c_str(), mode);
}
}  // namespace

TEST(GpuRenderNode, OnlyAnOpenableRenderNodeCounts) {
  EXPECT_FALSE(has_gpu_render_node("/nonexistent/dri"));

  auto cards = fresh_dir("cards");
  touch(cards / "card0", 0600);  // a display node is no render node
  EXPECT_FALSE(has_gpu_render_node(cards.string()));

  auto render = fresh_dir("render");
  touch(render / "card0", 0600);
  // Differs from the folder above only by this entry, so the render node alone turns the answer to
  // true.
  touch(render / "renderD128", 0600);
  EXPECT_TRUE(has_gpu_render_node(render.string()));

  if (geteuid() != 0) {  // root opens anything
    auto locked = fresh_dir("locked");
    touch(locked / "renderD128", 0000);
    EXPECT_FALSE(has_gpu_render_node(locked.string()));
    std::filesystem::remove_all(locked);
  }
  std::filesystem::remove_all(cards);
  std::filesystem::remove_all(render);
}
