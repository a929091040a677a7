/*
 * Puts an update package in place of the installed program and tells which program to start
 * afterwards. install() chooses the way by package kind: replace_file() copies an AppImage over
 * the old one, while a Debian or RPM package goes to the system's package tool through
 * run_and_wait(). Errors travel as text, so a caller can show them unchanged. PrivateDir takes no
 * part in the install itself; it gives the caller a folder for the package, which has to exist
 * until install() returns.
 */
#include "update_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace norvane::update_install {

namespace fs = std::filesystem;

std::string running_executable() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink() adds no terminating zero, so its return value sets the string's length.
  std::string path(buf, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

std::string replace_file(const fs::path& package, const fs::path& target_path) {
  std::error_code ec;
  fs::path target = fs::canonical(target_path, ec);  // replace the file a link points to, keep the link
  if (ec) return "Norvane could not find the AppImage to replace (" + target_path.string() + ")";
  auto fail = [&](const std::string& what) {
    return "Norvane could not replace " + target.string() + ": " + what;
  };
  struct stat old {};
  // The new file starts with mkostemp's mode 0600, so without the old mode the replaced AppImage
  // would lose its execute bit. 0755 is used when the old mode can't be read.
  mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0755;

  std::string name = ".";
  name += target.filename().string();
  name += ".update-XXXXXX";
  // The temporary file sits beside the target because rename() can't cross file systems. For
  // /opt/N.AppImage the template is /opt/.N.AppImage.update-XXXXXX.
  std::string tmpl = (target.parent_path() / name).string();
  int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) return fail(std::strerror(errno));
  int in = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
  std::string error;
  // From here on a failure is kept in `error` instead of returned, so the steps below still close
  // both files and remove the temporary one.
  if (in < 0) error = std::strerror(errno);
  char buf[64 * 1024];
  while (error.empty()) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::strerror(errno);
    if (n <= 0) break;
    // write() may take less than asked: if it takes 40000 of 65536 bytes, the next turn writes the
    // remaining 25536 from buf + 40000.
    for (ssize_t done = 0; done < n && error.empty();) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? std::strerror(errno) : "nothing could be written";
      else done += w;
    }
  }
  if (in >= 0) ::close(in);
  if (error.empty() && ::fchmod(out, mode) != 0) error = std::strerror(errno);
  // The contents must reach the disk before the rename, or a crash could leave the target's name
  // on an incomplete file.
  if (error.empty() && ::fsync(out) != 0) error = std::strerror(errno);
  if (::close(out) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && ::rename(tmpl.c_str(), target.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    ::unlink(tmpl.c_str());
    return fail(error);
  }
  return {};
}

std::string run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message uses rc and not errno.
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return "The update could not be installed: " + argv[0] + ": " + std::strerror(rc);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "The update could not be installed: " + std::string(std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                      : "was stopped by signal " + std::to_string(WTERMSIG(status));
  return "The update could not be installed: " + argv[0] + " " + how;
}

Outcome install(const fs::path& package, update_feed::PackageKind kind, const std::string& appimage,
                const std::string& executable) {
  using update_feed::PackageKind;
  switch (kind) {
    case PackageKind::AppImage:
      if (appimage.empty())
        return {"This update replaces an AppImage, but Norvane is not running as one. Download the new version "
                "instead.",
                {}};
      // The path is filled in even when replacing failed, so callers must look at `error` first.
      return {replace_file(package, appimage), appimage};
    case PackageKind::Deb:
      return {run_and_wait({"pkexec", "dpkg", "-i", package.string()}), executable};
    case PackageKind::Rpm:
      return {run_and_wait({"pkexec", "rpm", "-U", "--replacepkgs", package.string()}), executable};
  }
  return {"The update package is of a kind Norvane can't install", {}};
}

PrivateDir::PrivateDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  fs::path base = runtime && *runtime && fs::is_directory(runtime, ec) ? fs::path(runtime)
                                                                       : fs::temp_directory_path(ec);
  if (base.empty()) base = "/tmp";
  std::string tmpl = (base / "norvane-update-XXXXXX").string();
  // mkdtemp writes the final name into tmpl. On failure path_ stays empty, which is what ok()
  // reports.
  if (::mkdtemp(tmpl.data())) path_ = tmpl;  // mkdtemp makes it 0700
}

PrivateDir::~PrivateDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace norvane::update_install
