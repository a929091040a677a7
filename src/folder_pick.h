// A folder the user picked in the system's folder dialog, for import. As with
// dropped files the page never sees paths on this computer: each file gets an
// id ("N-i": the pick's number and the file's index) and a path relative to
// the folder's parent ("Vault/notes/a.md"), and the page reads bytes by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_drop.h"

namespace norvane {

// One more than the import's entry budget, so an over-full folder is still
// seen as over the budget.
inline constexpr std::size_t kMaxPickedFiles = 10'001;
inline constexpr int kMaxPickDepth = 64;

struct PickedFile {
  std::string id;
  std::string path;  // "/"-separated, starting with the folder's own name
  std::uint64_t size = 0;
};

// The files of the latest pick (the same bookkeeping as a drop).
struct FolderPickState : DropState {};

// Walks `root` and registers its regular files (symbolic links to files
// followed, linked folders not entered, unreadable folders skipped), sorted
// by path, at most kMaxPickedFiles, replacing the previous pick's entries.
std::vector<PickedFile> register_folder_pick(FolderPickState& state, const std::string& root);

// The reply of "pick_folder": {name, files: [{id, path, size}]}.
nlohmann::ordered_json folder_pick_payload(const std::string& root, const std::vector<PickedFile>& files);

}  // namespace norvane
