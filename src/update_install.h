// Installing a verified update package: replacing the AppImage in place, or
// installing a Debian or RPM package with privilege elevation.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "update_feed.h"

namespace norvane::update_install {

struct Outcome {
  std::string error;    // empty on success
  std::string program;  // what to start after the install
};

// The running executable's path as it was installed (without the
// " (deleted)" the system adds once the file has been replaced).
std::string running_executable();

// Installs `package` (already verified). `appimage` is the AppImage to
// replace; `executable` is started again after a system package install.
Outcome install(const std::filesystem::path& package, update_feed::PackageKind kind, const std::string& appimage,
                const std::string& executable);

// Writes `package` over `target` atomically, keeping the target's mode.
std::string replace_file(const std::filesystem::path& package, const std::filesystem::path& target);

// Runs `argv` (no shell) and waits; the error text, empty on status 0.
std::string run_and_wait(const std::vector<std::string>& argv);

// A folder only this user can read, removed with everything in it when this
// object goes.
class PrivateDir {
 public:
  PrivateDir();
  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

}  // namespace norvane::update_install
