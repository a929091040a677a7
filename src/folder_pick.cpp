/*
 * Lists the files below a chosen folder and registers them under ids, so the page gets relative
 * paths and sizes but not the absolute paths. The walk collects files without the lock; they are
 * then sorted, numbered and stored in FolderPickState in place of the previous pick.
 * folder_pick_payload uses the same folder_name as the walk, so its "name" equals the first
 * component of each path.
 */
#include "folder_pick.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "mirror/codec.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// The folder's own name: the last component of its path, "folder" for "/".
std::string folder_name(const std::string& root) {
  // A trailing slash leaves filename() empty, so "/home/u/Docs/" gets its "Docs" from the parent
  // path in the next step.
  std::string name = fs::path(root).lexically_normal().filename().string();
  if (name.empty()) name = fs::path(root).lexically_normal().parent_path().filename().string();
  if (name.empty() || name == "." || name == "..") name = "folder";
  return mirror::utf8_lossy(name);
}

}  // namespace

std::vector<PickedFile> register_folder_pick(FolderPickState& state, const std::string& root) {
  const std::string top = folder_name(root);
  std::vector<std::pair<std::string, std::string>> found;  // relative path, absolute path
  std::vector<std::uint64_t> sizes;

  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // An error in the walk ends it, and the files found so far are still registered. The file limit
  // applies in walk order, before sorting.
  for (fs::recursive_directory_iterator end; !ec && it != end && found.size() < kMaxPickedFiles; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code sec;
    if (entry.is_directory(sec) && !entry.is_symlink(sec)) {
      // Entries directly in the root have depth 0, so if kMaxPickDepth were 2, files in root/a
      // would be listed but root/a/b would not be entered.
      if (it.depth() + 1 >= kMaxPickDepth) it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows a link: a link to a file counts, one to a folder does not.
    if (!entry.is_regular_file(sec)) continue;
    auto size = entry.file_size(sec);
    if (sec) continue;
    std::string rel = mirror::utf8_lossy(entry.path().lexically_relative(root).generic_string());
    if (rel.empty() || rel.starts_with("..")) continue;
    // The first path is made valid UTF-8 for the page; the second stays as the system gave it, for
    // opening the file.
    found.emplace_back(top + "/" + rel, entry.path().string());
    sizes.push_back(size);
  }

  // Sorts indices rather than `found`, because `sizes` runs parallel to it and would lose its
  // match.
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return found[a].first < found[b].first; });

  // Taken only after the walk, so a large folder does not hold up lookups. If two picks overlap,
  // the one that gets here last has the higher number and owns the entries.
  std::lock_guard lock(state.mu);
  std::uint64_t pick = ++state.counter;
  std::vector<PickedFile> files;
  std::vector<DropEntry> entries;
  files.reserve(order.size());
  entries.reserve(order.size());
  for (std::size_t i : order) {
    // Ids follow the sorted order: if pick 2 finds b.txt and a.txt in Docs, "2-0" is Docs/a.txt
    // and "2-1" is Docs/b.txt.
    std::string id = std::to_string(pick) + "-" + std::to_string(files.size());
    files.push_back({id, found[i].first, sizes[i]});
    entries.push_back({std::move(id), found[i].second});
  }
  state.entries = std::move(entries);
  return files;
}

nlohmann::ordered_json folder_pick_payload(const std::string& root, const std::vector<PickedFile>& files) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& f : files) list.push_back({{"id", f.id}, {"path", f.path}, {"size", f.size}});
  return {{"name", folder_name(root)}, {"files", std::move(list)}};
}

}  // namespace norvane
