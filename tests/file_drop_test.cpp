/*
 * Checks how dropped files and picked folders become numbered entries, and how their contents are
 * read later. A registration call takes paths and a state object and returns entries whose ids
 * join a running number and an index; dropped_file_path then turns an id back into a path.
 * read_dropped_file works from the path alone and gives either bytes or an error text. A new
 * registration replaces the ids of the one before it on the same state, so the order of calls
 * matters wherever a test registers twice. The tests use real files in a scratch folder that is
 * removed at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "file_drop.h"
#include "folder_pick.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path root;
  TempDir() {
    // mkdtemp overwrites the X characters in place, so the template has to sit in a writable
    // string of its own.
    std::string tmpl = (fs::temp_directory_path() / "nv-drop-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(root); }
  std::string file(const std::string& name, const std::string& content = "x") const {
    // The unnamed stream is destroyed at the end of the statement, so the content is flushed and
    // the file closed before the path is handed out.
    std::ofstream(root / name, std::ios::binary) << content;
    return (root / name).string();
  }
  // A sparse file of `size` bytes: no disk space, exact size.
  std::string sparse(const std::string& name, std::uint64_t size) const {
    auto p = root / name;
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(p).close();
    fs::resize_file(p, size);
    return p.string();
  }
};

// Index 0 holds the bytes and index 1 the error text. A successful read gives "", so comparing
// with an expected message also fails when the read wrongly succeeds.
std::string error_of(const std::variant<std::vector<std::uint8_t>, std::string>& r) {
  return r.index() == 1 ? std::get<1>(r) : "";
}

}  // namespace

TEST(FileDrop, RegistersRegularFilesWithDropNumberedIds) {
  TempDir dir;
  DropState state;
  fs::create_directory(dir.root / "folder");
  std::string a = dir.file("a.png", "12345"), b = dir.file("b.txt");
  fs::create_symlink(a, dir.root / "link.png");

  // The folder and the missing path take up no index: a.png is second in the list but gets 1-0,
  // and b.txt is fourth but gets 1-1.
  auto files = register_drop(state, {(dir.root / "folder").string(), a, (dir.root / "gone").string(), b,
                                     (dir.root / "link.png").string()});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].id, "1-0");
  EXPECT_EQ(files[0].name, "a.png");
  EXPECT_EQ(files[0].size, 5u);
  EXPECT_EQ(files[1].id, "1-1");
  EXPECT_EQ(files[1].name, "b.txt");
  EXPECT_EQ(files[2].name, "link.png");  // the link's own name, the target's size
  EXPECT_EQ(files[2].size, 5u);
  EXPECT_EQ(dropped_file_path(state, "1-1"), b);

  // Only folders: nothing registered, and the earlier ids are gone.
  EXPECT_TRUE(register_drop(state, {(dir.root / "folder").string()}).empty());
  EXPECT_FALSE(dropped_file_path(state, "1-0"));
}

TEST(FileDrop, AtMostTwentyFilesAndIdsOfTheLatestDropOnly) {
  TempDir dir;
  DropState state;
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) paths.push_back(dir.file("f" + std::to_string(i)));
  // Four drops of one file use up the numbers 1 to 4, so the large drop that follows is number 5.
  for (int drop = 1; drop <= 4; ++drop) register_drop(state, {paths[0]});
  auto files = register_drop(state, paths);
  // Of 25 paths the first 20 are kept in the order given, f0 to f19. The last index is therefore
  // 19, and 5-20 must be unknown.
  ASSERT_EQ(files.size(), 20u);
  EXPECT_EQ(files.front().id, "5-0");
  EXPECT_EQ(files.back().id, "5-19");
  EXPECT_EQ(files.back().name, "f19");
  EXPECT_FALSE(dropped_file_path(state, "4-0"));
  EXPECT_FALSE(dropped_file_path(state, "5-20"));
}

TEST(FileDrop, NamesThatAreNotUtf8AreReplaced) {
  TempDir dir;
  DropState state;
  // The byte E9 followed by a dot is not valid UTF-8. It becomes U+FFFD, which is EF BF BD in the
  // expected name, while the file on disk keeps its raw byte.
  std::string path = dir.file(std::string("caf\xE9.txt"));
  auto files = register_drop(state, {path});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "caf\xEF\xBF\xBD.txt");
}

TEST(FileDrop, ReadsAndItsErrors) {
  TempDir dir;
  // The explicit length of 3 keeps the NUL byte; without it the string would end after "a".
  std::string small = dir.file("small.bin", std::string("a\0b", 3));
  auto ok = read_dropped_file(small);
  ASSERT_EQ(ok.index(), 0u);
  EXPECT_EQ(std::get<0>(ok), (std::vector<std::uint8_t>{'a', 0, 'b'}));

  // The limit is inclusive: a file of exactly that size is read whole, and one byte more is
  // refused.
  std::string limit = dir.sparse("limit.bin", kMaxDroppedFileBytes);
  auto at_limit = read_dropped_file(limit);
  ASSERT_EQ(at_limit.index(), 0u);
  EXPECT_EQ(std::get<0>(at_limit).size(), kMaxDroppedFileBytes);

  EXPECT_EQ(error_of(read_dropped_file(dir.sparse("over.bin", kMaxDroppedFileBytes + 1))), "The file is too large");
  EXPECT_EQ(error_of(read_dropped_file((dir.root / "missing").string())), "The file is gone");
  fs::create_directory(dir.root / "dir");
  EXPECT_EQ(error_of(read_dropped_file((dir.root / "dir").string())), "Not a file");
  // The link itself exists, but reading follows it, so a missing target counts as a missing file.
  fs::create_symlink(dir.root / "missing", dir.root / "dangling");
  EXPECT_EQ(error_of(read_dropped_file((dir.root / "dangling").string())), "The file is gone");

  if (::geteuid() != 0) {  // root reads everything
    std::string locked = dir.file("locked");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(error_of(read_dropped_file(locked)), "The file could not be read");
  }
}

TEST(FileDrop, FileSwappedAfterTheDrop) {
  TempDir dir;
  DropState state;
  std::string path = dir.file("doc.txt", "old");
  register_drop(state, {path});
  // The id is looked up again on each call, and the dereference relies on 1-0 still being
  // registered. Another drop on this state would break it.
  auto again = [&] { return read_dropped_file(*dropped_file_path(state, "1-0")); };

  dir.file("doc.txt", "newer");  // read anew each time, twice
  EXPECT_EQ(std::get<0>(again()).size(), 5u);
  EXPECT_EQ(std::get<0>(again()).size(), 5u);

  fs::resize_file(path, kMaxDroppedFileBytes + 1);  // grew too large since
  EXPECT_EQ(error_of(again()), "The file is too large");

  fs::remove(path);  // a FIFO in its place must not block the read
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a plain
  // blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(error_of(again()), "Not a file");

  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(error_of(again()), "Not a file");

  fs::remove(path);
  EXPECT_EQ(error_of(again()), "The file is gone");
}

TEST(FileDrop, Payload) {
  // JSON has no NaN, so y must come out as null. Comparing the dumped text also fixes the order of
  // the keys.
  auto p = file_drop_payload(12.5, NAN, {{"3-0", "a.png", 7}});
  EXPECT_EQ(p.dump(), R"({"x":12.5,"y":null,"files":[{"id":"3-0","name":"a.png","size":7}]})");
}

TEST(FolderPick, WalksTheFolderIntoSortedPathsUnderItsOwnName) {
  TempDir dir;
  fs::path vault = dir.root / "Vault";
  fs::create_directories(vault / "notes" / "deep");
  fs::create_directories(dir.root / "outside");
  std::ofstream(vault / "b.md") << "bb";
  std::ofstream(vault / "notes" / "a.md") << "a";
  std::ofstream(vault / "notes" / "deep" / "c.png") << "ccc";
  std::ofstream(dir.root / "outside" / "secret.txt") << "s";
  fs::create_symlink(vault / "b.md", vault / "linked.md");         // a link to a file is read
  fs::create_directory_symlink(dir.root / "outside", vault / "out");  // a linked folder is not entered
  fs::create_directory_symlink(vault, vault / "notes" / "loop");    // nor is a loop

  FolderPickState state;
  // Joining with an empty name adds a trailing separator. The entries must still start with
  // "Vault" and not with an empty name.
  auto files = register_folder_pick(state, (vault / "").string());
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path);
  // Directory iteration has no fixed order, so the ids are only predictable because the paths are
  // sorted: 1-2 is the third path, notes/a.md.
  EXPECT_EQ(paths, (std::vector<std::string>{"Vault/b.md", "Vault/linked.md", "Vault/notes/a.md", "Vault/notes/deep/c.png"}));
  EXPECT_EQ(files[0].id, "1-0");
  EXPECT_EQ(files[3].size, 3u);
  EXPECT_EQ(dropped_file_path(state, "1-2"), (vault / "notes" / "a.md").string());

  // A second pick replaces the first one's ids.
  auto again = register_folder_pick(state, (vault / "notes").string());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].path, "notes/a.md");
  EXPECT_EQ(again[0].id, "2-0");
  EXPECT_FALSE(dropped_file_path(state, "1-0"));

  // The payload is built from the first pick's list although the state has moved on to the second.
  // The link's size of 2 is that of its target, "bb".
  auto payload = folder_pick_payload(vault.string(), files);
  EXPECT_EQ(payload["name"], "Vault");
  EXPECT_EQ(payload["files"][1]["path"], "Vault/linked.md");
  EXPECT_EQ(payload["files"][1]["size"], 2);

  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(register_folder_pick(state, (dir.root / "missing").string()).empty());
}
