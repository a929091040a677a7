/*
 * Turns dropped paths into short ids for the page and later reads a file's bytes by way of its id.
 * register_drop filters the paths and replaces the list in DropState, dropped_file_path finds a
 * path in that list, and read_dropped_file opens the path afresh. DropState's mutex guards the
 * counter and the list, but is not held during a read.
 */
#include "file_drop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "mirror/codec.h"

namespace norvane {

namespace {

// The last path component, or nothing for "/", "" and names ending in "/".
std::optional<std::string> last_component(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The name is bound for JSON, and nlohmann's default dump throws on invalid UTF-8; the entry
  // keeps the raw path for opening.
  return mirror::utf8_lossy(name);
}

}  // namespace

std::vector<DroppedFile> register_drop(DropState& state, const std::vector<std::string>& paths) {
  // Held across the whole scan, so drops are numbered and stored in the same order and the list
  // belongs to the highest number.
  std::lock_guard lock(state.mu);
  std::uint64_t drop = ++state.counter;
  std::vector<DroppedFile> files;
  std::vector<DropEntry> entries;
  for (const auto& path : paths) {
    if (files.size() >= kMaxDropFiles) break;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto name = last_component(path);
    if (!name) continue;
    // The index counts accepted files, not paths: if the third drop holds a.txt, a folder and
    // b.txt, the ids are "3-0" and "3-1".
    std::string id = std::to_string(drop) + "-" + std::to_string(files.size());
    files.push_back({id, *name, static_cast<std::uint64_t>(st.st_size)});
    entries.push_back({std::move(id), path});
  }
  state.entries = std::move(entries);
  return files;
}

// Returns a copy, so the caller can read the file without the lock. After drop 3, an id such as
// "2-0" finds nothing.
std::optional<std::string> dropped_file_path(DropState& state, const std::string& id) {
  std::lock_guard lock(state.mu);
  for (const auto& e : state.entries)
    if (e.id == id) return e.path;
  return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, std::string> read_dropped_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string("The file is gone");
  if (!S_ISREG(st.st_mode)) return std::string("Not a file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxDroppedFileBytes) return std::string("The file is too large");

  // O_NONBLOCK: a FIFO or device swapped in since the check must not hang the
  // open; the opened descriptor is checked again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string(errno == ENOENT ? "The file is gone" : "The file could not be read");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return std::string("The file could not be read");
  if (!S_ISREG(st.st_mode)) return std::string("Not a file");

  std::vector<std::uint8_t> bytes;
  // Clamped because the file may have grown since the size check.
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, kMaxDroppedFileBytes)) + 1);
  std::uint8_t buf[1 << 16];
  while (bytes.size() <= kMaxDroppedFileBytes) {
    // Asks for at most one byte beyond the limit. With 52,428,800 bytes read, `want` is 1: end of
    // file accepts the file, while one more byte makes it too large. The size from stat alone
    // would miss a file that grows during the read.
    std::size_t want = std::min<std::size_t>(sizeof buf, kMaxDroppedFileBytes + 1 - bytes.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("The file could not be read");
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  if (bytes.size() > kMaxDroppedFileBytes) return std::string("The file is too large");
  return bytes;
}

nlohmann::ordered_json file_drop_payload(double x, double y, const std::vector<DroppedFile>& files) {
  auto coord = [](double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(); };
  // Starts as an array, so an empty list is written as [] and not as null.
  auto list = nlohmann::ordered_json::array();
  for (const auto& f : files) list.push_back({{"id", f.id}, {"name", f.name}, {"size", f.size}});
  return {{"x", coord(x)}, {"y", coord(y)}, {"files", std::move(list)}};
}

}  // namespace norvane
