/*
 * Exercises saving a file from the suggested name to the bytes on disk. A header value is
 * percent-decoded into a name, the name is cleaned, a dialog callback chooses a path or declines,
 * and the bytes then replace what is at that path. Success of the write is an empty string and
 * failure is the system's error text. The write tests work in a scratch folder and count its
 * entries, so that a temporary file left behind shows up.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct TempDir {
  fs::path root;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "nv-save-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // A test may take the write permission from the folder. Without it the entries could not be
    // removed, and the exception from remove_all would leave a destructor and end the process.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  // A file that cannot be opened reads as "", the same as an empty one.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The braces stand for the end iterator. Only direct children are counted, which is where a
  // leftover temporary file would show.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(root), {})); }
};

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(SaveFile, NameCleaning) {
  // The last path component is taken with either kind of slash as separator, so "dir/" leaves
  // nothing and gets the fallback name, just like a name made only of dots and spaces.
  const std::pair<std::string, std::string> cases[] = {
      {"notes.md", "notes.md"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\report.csv", "report.csv"},
      {"dir/sub\\mixed/name.txt", "name.txt"},
      {"a\nb\tc\x7f.txt", "abc.txt"},
      {"x\xC2\x85y.txt", "xy.txt"},             // U+0085 is a control character
      {"  ..  .hidden  ", "hidden"},          // trimmed, dots removed, trimmed again
      {"...", "Norvane export"},
      {" . . ", "Norvane export"},             // dots and spaces only
      {". .. ", "Norvane export"},
      {".. a.b. ", "a.b."},
      {"\xE3\x80\x80name\xE3\x80\x80", "name"}, // ideographic space is white space
      {"dir/", "Norvane export"},
      {"", "Norvane export"},
      {"ok.txt\x01", "ok.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;

  EXPECT_EQ(sanitize_file_name(repeat("a", 300)), repeat("a", 200));
  EXPECT_EQ(sanitize_file_name(repeat("\xC3\xA9", 300)), repeat("\xC3\xA9", 200));  // characters, not bytes
  // The limit of 200 counts code points: 201 four-byte characters are cut to 200, which is still
  // 800 bytes.
  EXPECT_EQ(sanitize_file_name(repeat("\xF0\x9F\x93\x84", 201)), repeat("\xF0\x9F\x93\x84", 200));
}

TEST(SaveFile, NameFromHeader) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ""},
      {"plain.txt", "plain.txt"},
      {"caf%C3%A9%20menu.md", "caf\xC3\xA9 menu.md"},
      {"bad%FF.txt", "bad\xEF\xBF\xBD.txt"},  // not UTF-8 once decoded
      {"100%.txt", "100%.txt"},               // a stray percent stays
      {"a%2Fb", "a/b"},                        // cleaned later
      {"tab\there", "tab\there"},
      {"caf\xC3\xA9", ""},                     // raw bytes outside ASCII
      {"line\nbreak", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(file_name_from_header(in), out) << in.value_or("(none)");
  // Decoding can bring slashes into the name, so cleaning has to come after it: "..%2F..%2Fsecret"
  // becomes "../../secret" and then "secret".
  EXPECT_EQ(sanitize_file_name(file_name_from_header("..%2F..%2Fsecret")), "secret");
}

TEST(SaveFile, DialogOutcomes) {
  TempDir dir;
  std::string target = (dir.root / "out.bin").string();
  std::string offered;
  auto choose = [&](SaveChoice c) {
    return [&, c](const std::string& suggested) {
      offered = suggested;
      return c;
    };
  };
  auto cancelled = save_file_blocking("a.txt", bytes("x"), choose(SaveChoice::cancelled()));
  // The result has three meanings: false for cancelled, true for written, and a string for an
  // error.
  EXPECT_EQ(cancelled, (std::variant<bool, std::string>(false)));
  EXPECT_EQ(offered, "a.txt");
  EXPECT_EQ(dir.entries(), 0u);

  auto refused = save_file_blocking("a.txt", bytes("x"), choose(SaveChoice::error("not local")));
  // The text is wrapped in std::string because a bare literal is a pointer, and pointers convert
  // to bool.
  EXPECT_EQ(refused, (std::variant<bool, std::string>(std::string("not local"))));

  auto written = save_file_blocking("a.txt", bytes("hello"), choose(SaveChoice::path(target)));
  EXPECT_EQ(written, (std::variant<bool, std::string>(true)));
  EXPECT_EQ(TempDir::read(target), "hello");
}

TEST(SaveFile, ReplacingKeepsModeAndLinksAndLeavesNoTemporaryFile) {
  TempDir dir;
  auto target = dir.root / "doc.md";
  // The old text is longer than the new one, so a write that failed to shorten the file would
  // leave a visible tail.
  std::ofstream(target) << "an older, longer text";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(write_file_replacing(target.string(), bytes("new")), "");
  EXPECT_EQ(TempDir::read(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::create_symlink(target, dir.root / "link.md");
  EXPECT_EQ(write_file_replacing((dir.root / "link.md").string(), bytes("via link")), "");
  EXPECT_TRUE(fs::is_symlink(dir.root / "link.md"));
  EXPECT_EQ(TempDir::read(target), "via link");
  // Two entries are doc.md and link.md; a temporary file left behind would be a third.
  EXPECT_EQ(dir.entries(), 2u);

  EXPECT_EQ(write_file_replacing((dir.root / "empty").string(), {}), "");
  EXPECT_EQ(fs::file_size(dir.root / "empty"), 0u);
}

TEST(SaveFile, FailedWritesReportTheSystemTextAndKeepTheOldFile) {
  TempDir dir;
  EXPECT_EQ(write_file_replacing((dir.root / "missing" / "x.txt").string(), bytes("x")), "No such file or directory");
  fs::create_directory(dir.root / "folder");
  EXPECT_EQ(write_file_replacing((dir.root / "folder").string(), bytes("x")), "Is a directory");

  // Writes to this Linux device fail as if the disk were full; systems without it skip the check.
  if (fs::exists("/dev/full")) EXPECT_EQ(write_file_replacing("/dev/full", bytes("x")), "No space left on device");

  // A write that fails half-way (as on a full disk) leaves the old file whole.
  {
    auto target = dir.root / "whole.txt";
    std::ofstream(target) << "the old contents";
    auto before = dir.entries();
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with "File too large" instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again afterwards. With 400 bytes to
    // write and 4 allowed, the failure comes after the writing has begun.
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string err = write_file_replacing(target.string(), bytes(repeat("new ", 100)));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Limit and handler are put back before the expectations, because the limit covers the whole
    // process, including test output sent to a file.
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(err, "File too large");
    EXPECT_EQ(TempDir::read(target), "the old contents");
    EXPECT_EQ(dir.entries(), before);
  }
  // Root ignores permission bits, so the refusal can only be provoked as another user.
  if (::geteuid() != 0) {
    auto target = dir.root / "kept.txt";
    std::ofstream(target) << "precious";
    // With the folder closed to new entries and the file itself read-only, neither a temporary
    // file nor a write in place can succeed.
    fs::permissions(dir.root, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_EQ(write_file_replacing(target.string(), bytes("x")), "Permission denied");
    EXPECT_EQ(TempDir::read(target), "precious");
  }
}
