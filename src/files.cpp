/*
 * Cleans the file name the page suggests, asks the user for a place and writes the bytes there.
 * save_file_blocking runs the dialog and then write_file_replacing, which prefers a temporary file
 * and a rename and falls back to write_in_place. The name functions run before that:
 * file_name_from_header yields valid UTF-8, which sanitize_file_name relies on when it splits the
 * name into code points. The write functions return an error text, empty on success.
 */
#include "files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirror/codec.h"

namespace norvane {

namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
char32_t next_code_point(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length and the low bits of the code point; each following byte adds
  // six. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// A string as code points, each with its UTF-8 bytes.
struct Chars {
  std::vector<std::string> items;

  explicit Chars(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      std::size_t start = i;
      next_code_point(s, i);
      items.push_back(s.substr(start, i - start));
    }
  }
  static char32_t cp(const std::string& item) {
    std::size_t i = 0;
    return next_code_point(item, i);
  }
  void trim() {
    std::size_t a = 0, b = items.size();
    while (a < b && is_white_space(cp(items[a]))) ++a;
    while (b > a && is_white_space(cp(items[b - 1]))) --b;
    items = std::vector<std::string>(items.begin() + a, items.begin() + b);
  }
  std::string str() const {
    std::string out;
    for (const auto& c : items) out += c;
    return out;
  }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string system_error(int err) { return std::strerror(err); }

// write may take only part of the data, so each round goes on from `done`. On false, errno still
// holds the cause.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes in place: for a folder we may not create files in.
std::string write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // O_TRUNC empties an existing file at once, so a failure after this loses the old content.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return system_error(errno);
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno. A close error counts only if all went well
  // before, so the first failure is the one reported.
  int err = errno;
  if (::close(fd) != 0 && ok) return system_error(errno);
  return ok ? std::string() : system_error(err);
}

}  // namespace

std::string sanitize_file_name(const std::string& name) {
  // Both separators count, so "C:\docs\plan.pdf" becomes "plan.pdf" here as well.
  auto cut = name.find_last_of("/\\");
  Chars chars(cut == std::string::npos ? name : name.substr(cut + 1));
  std::vector<std::string> kept;
  for (auto& c : chars.items)
    if (!is_control(Chars::cp(c))) kept.push_back(std::move(c));
  chars.items = std::move(kept);
  // Trim, drop leading dots, trim again; repeated until neither is left in
  // front, so " . . " does not come out as "." but as nothing.
  chars.trim();
  std::size_t lead = 0;
  while (lead < chars.items.size() && (chars.items[lead] == "." || is_white_space(Chars::cp(chars.items[lead]))))
    ++lead;
  chars.items.erase(chars.items.begin(), chars.items.begin() + static_cast<std::ptrdiff_t>(lead));
  chars.trim();
  if (chars.items.size() > kMaxFileNameChars) chars.items.resize(kMaxFileNameChars);
  std::string out = chars.str();
  return out.empty() ? std::string(kDefaultFileName) : out;
}

std::string file_name_from_header(const std::optional<std::string>& header) {
  if (!header) return {};
  // Where char is signed, bytes from 0x80 up are negative and fall under c < 32; where it is
  // unsigned, c > 126 catches them.
  for (char c : *header)
    if (c != '\t' && (c < 32 || c > 126)) return {};
  std::string bytes;
  const std::string& h = *header;
  for (std::size_t i = 0; i < h.size(); ++i) {
    // An escape needs two hex digits after the sign; otherwise the sign is kept, so "100%" stays
    // as it is, while "%C3%A9" becomes the two bytes of "é".
    if (h[i] == '%' && i + 2 < h.size() && hex_value(h[i + 1]) >= 0 && hex_value(h[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(h[i + 1]) * 16 + hex_value(h[i + 2]));
      i += 2;
    } else {
      bytes += h[i];
    }
  }
  return mirror::utf8_lossy(bytes);
}

std::string write_file_replacing(const std::string& chosen, const std::vector<std::uint8_t>& bytes) {
  std::string path = chosen;
  struct stat st {};
  // Renaming over a symbolic link would replace the link itself, so the path is first resolved to
  // the file behind it.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, bytes);  // a device or FIFO the user chose

  auto slash = path.find_last_of('/');
  // The temporary file must share the target's folder, as rename cannot cross file systems.
  // "a.txt" gives ".", "/a.txt" gives "/" and "/home/u/a.txt" gives "/home/u".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[17];
    std::uint64_t r = 0;
    randombytes_buf(&r, sizeof r);
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(r));
    tmp = dir + "/." + base.substr(0, 100) + "." + suffix + ".part";
    // O_EXCL refuses a name that already exists, so no other file is overwritten; only that clash
    // leads to another attempt with a new suffix.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    // A folder we may not add files to may still hold a file we may write.
    if (exists && (err == EACCES || err == EPERM)) return write_in_place(path, bytes);
    return system_error(err);
  }
  // `err` is passed by value, so errno is read before close and unlink can change it.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return system_error(err);
  };
  // The temporary file got its mode from the umask; without this the rename would change the
  // permissions of the file being replaced.
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);
  // The data must reach the disk before the rename, or a crash could leave the name pointing at an
  // incomplete file.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return fail(errno);
  // The descriptor is given up even when close fails, so `fail`, which would close it again, is
  // not used from here on.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return system_error(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return system_error(err);
  }
  // Syncing the folder makes the rename itself last through a crash. The result is ignored, since
  // the new file is already in place.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::variant<bool, std::string> save_file_blocking(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                                   const SaveChooser& choose) {
  SaveChoice choice = choose(name);
  // A cancel gives false and a dialog error its text; in both cases nothing is written.
  switch (choice.kind) {
    case SaveChoice::Kind::Cancelled:
      return false;
    case SaveChoice::Kind::Error:
      return choice.value;
    case SaveChoice::Kind::Path:
      break;
  }
  std::string err = write_file_replacing(choice.value, bytes);
  if (!err.empty()) return err;
  return true;
}

}  // namespace norvane
