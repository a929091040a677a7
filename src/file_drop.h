// Files dropped on the window from outside the program. The page never sees
// their paths: each usable file of the latest drop gets a short id ("N-i":
// the drop's number and the file's index), and the page reads the bytes by id.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvane {

inline constexpr std::size_t kMaxDropFiles = 20;
inline constexpr std::uint64_t kMaxDroppedFileBytes = 52'428'800;  // 50 MiB

struct DropEntry {
  std::string id;
  std::string path;
};

struct DroppedFile {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
};

struct DropState {
  std::mutex mu;
  std::uint64_t counter = 0;       // drops seen so far
  std::vector<DropEntry> entries;  // the files of the latest drop
};

// Registers a drop: the regular files among `paths` (symbolic links
// followed), at most kMaxDropFiles, replace the previous drop's entries even
// when there are none.
std::vector<DroppedFile> register_drop(DropState& state, const std::vector<std::string>& paths);

// The path registered under `id` in the latest drop.
std::optional<std::string> dropped_file_path(DropState& state, const std::string& id);

// Reads a dropped file anew: its bytes, or the error text for the user.
// Never blocks on a FIFO or device swapped in for the file.
std::variant<std::vector<std::uint8_t>, std::string> read_dropped_file(const std::string& path);

// The payload of "norvane://file-drop": {x, y, files}; a position that is not
// finite is null.
nlohmann::ordered_json file_drop_payload(double x, double y, const std::vector<DroppedFile>& files);

}  // namespace norvane
