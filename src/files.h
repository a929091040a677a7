// Saving files the page hands over: the suggested name is cleaned, the user
// picks the place in the system's save dialog, and the bytes are written so
// that a failed write never destroys the file being replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace norvane {

inline constexpr std::size_t kMaxFileNameChars = 200;
inline constexpr const char* kDefaultFileName = "Norvane export";

// A safe, non-empty file name: the last path component, without control
// characters, surrounding white space or leading dots, at most 200
// characters; "Norvane export" when nothing is left.
std::string sanitize_file_name(const std::string& name);

// The suggested name from the "x-file-name" header: percent-decoded, with
// invalid UTF-8 replaced; empty when the header is missing or holds anything
// but tabs and printable ASCII.
std::string file_name_from_header(const std::optional<std::string>& header);

// The outcome of a file dialog (the save dialog or the folder dialog).
struct SaveChoice {
  enum class Kind { Cancelled, Path, Error } kind = Kind::Cancelled;
  std::string value;  // the chosen path, or the error text

  static SaveChoice cancelled() { return {}; }
  static SaveChoice path(std::string p) { return {Kind::Path, std::move(p)}; }
  static SaveChoice error(std::string e) { return {Kind::Error, std::move(e)}; }
};

// Shows the dialog with `suggested` and waits for the user.
using SaveChooser = std::function<SaveChoice(const std::string& suggested)>;

// Shows the folder dialog and waits for the user.
using FolderChooser = std::function<SaveChoice()>;

// Writes `bytes` to `path`, creating it or replacing it. The bytes go to a
// temporary file in the same folder that is renamed over the target, so the
// old file stays whole when the write fails; an existing file keeps its
// permissions and a symbolic link keeps pointing at the replaced file.
// Returns the system's error text, empty on success.
std::string write_file_replacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Dialog then write: true when written, false when cancelled, or an error text.
std::variant<bool, std::string> save_file_blocking(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                                   const SaveChooser& choose);

}  // namespace norvane
