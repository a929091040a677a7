/*
 * Walks the directory's entries until one render node opens or none are left.
 */
#include "shell/gpu.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace norvane::shell {

bool has_gpu_render_node(const std::string& dri_dir) {
  DIR* dir = opendir(dri_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    dirent* entry = readdir(dir);
    if (!entry) break;
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    // The open is itself the test: a listed node may still refuse this process, and the scan then
    // goes on to the next.
    int fd = open((dri_dir + "/" + entry->d_name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      found = true;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace norvane::shell
