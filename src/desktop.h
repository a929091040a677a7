// The native services' view of the running shell, and the bodies of their
// commands and window events. The GTK shell registers a Desktop as managed
// state at start-up; tests register one that records what happens.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "close.h"
#include "commands.h"
#include "files.h"
#include "links.h"

namespace norvane {

struct Desktop {
  // Sends an event to the page; false when the page cannot be reached.
  std::function<bool(const std::string& event, const json& payload)> emit;
  // Asks the event loop to exit with `code` (main thread).
  std::function<void(int code)> request_exit;
  // Runs `fn` on the main thread after `delay` (timed on a detached thread).
  std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> run_later;
  // Hands an address to the system's default handler.
  UriOpener open_uri;
  // Shows the save dialog and waits; called off the main thread.
  SaveChooser choose_save_path;
  // Shows the folder dialog and waits; called off the main thread.
  FolderChooser choose_folder;
  // Asks for composited layers while a screen that moves large layers is
  // shown (main thread; nothing on a machine that always composites).
  std::function<void(bool on)> set_composited_layers;
};

// The close handshake's driver over the shell.
CloseDriver close_driver(const Desktop& desktop);

// Window events of the main window.
enum class MainWindowEvent { CloseRequested, Resized, Minimized, Destroyed };

// True when a close request must be held back. Resize and minimize reports
// feed the pause gate; a destroyed window ends a browser sign-in.
bool on_main_window_event(shell::StateRegistry& state, MainWindowEvent event, bool minimized);

// An exit request of the event loop; true when it must be held back. The
// restart code is never held back.
bool on_exit_requested(shell::StateRegistry& state, int code);

// Files dropped from outside at (x, y) in the web view: registered, and
// announced to the page when at least one is usable.
void on_files_dropped(shell::StateRegistry& state, double x, double y, const std::vector<std::string>& paths);

// Command bodies.
void close_ready_command(CommandHost& host, CommandResponder respond);
void open_external_command(CommandHost& host, const std::string& url, CommandResponder respond);
void dropped_file_read_command(CommandHost& host, const std::string& id, CommandResponder respond);
void pick_folder_command(CommandHost& host, CommandResponder respond);
void picked_file_read_command(CommandHost& host, const std::string& id, CommandResponder respond);
void save_file_command(CommandHost& host, std::vector<std::uint8_t> bytes, const shell::Headers& headers,
                       CommandResponder respond);
void token_get_command(CommandResponder respond);
void token_set_command(const std::string& token, CommandResponder respond);
void token_clear_command(CommandResponder respond);
void ai_key_get_command(CommandResponder respond);
void ai_key_set_command(const std::string& key, CommandResponder respond);
void ai_key_clear_command(CommandResponder respond);
// `layers` is "on" or "off".
void compositing_command(CommandHost& host, const std::string& layers, CommandResponder respond);

}  // namespace norvane
