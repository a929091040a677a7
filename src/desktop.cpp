/*
 * Joins the registered state objects to the close, file, link and keyring code, as the bodies of
 * page commands and window events. Bodies given a host look up their state in its registry, call a
 * helper and turn the outcome into a CommandReply. Close and exit requests both end in hold_back,
 * and dropped and picked files share read_registered_file. File and dialog work goes through
 * spawn_blocking while the calling thread waits for the result; secrets go through
 * run_keyring_task, which takes the responder along and answers from inside the task.
 */
#include "desktop.h"

#include <filesystem>

#include "file_drop.h"
#include "folder_pick.h"
#include "oauth.h"
#include "shell/app.h"
#include "shell/runtime.h"
#include "token_store.h"

namespace norvane {

namespace {

// The pause gate lives with the shell's state for the run.
struct PauseState {
  std::mutex mu;
  PauseGate gate;
};

// Registers the gate on first use, then looks it up again, so the caller gets the instance the
// registry holds rather than the one just built.
std::shared_ptr<PauseState> pause_state(shell::StateRegistry& state) {
  if (auto p = state.try_get<PauseState>()) return p;
  state.manage(std::make_shared<PauseState>());
  return state.try_get<PauseState>();
}

// Shared by window close and event loop exit, so both consult the same CloseState and get the same
// handshake.
bool hold_back(shell::StateRegistry& state) {
  auto close = NV_STATE(state, CloseState);
  auto desktop = NV_STATE(state, Desktop);
  return on_close_requested(*close, close_driver(*desktop));
}

// The helpers report success as an empty string, which the page sees as null; other text becomes
// the error reply.
CommandReply error_or_null(const std::string& err) {
  return err.empty() ? CommandReply::ok(nullptr) : CommandReply::fail(err);
}

}  // namespace

// Copies the callbacks out of `desktop` instead of keeping a reference, so the driver and a
// fallback still waiting to run do not depend on that reference.
CloseDriver close_driver(const Desktop& desktop) {
  CloseDriver d;
  // The result of emit is passed on, so the handshake learns when the page could not be reached.
  d.emit_close_requested = [emit = desktop.emit] { return emit("qv://close-requested", nullptr); };
  d.exit = [exit = desktop.request_exit] { exit(0); };
  d.schedule_fallback = [later = desktop.run_later](std::function<void()> fn) {
    later(std::chrono::duration_cast<std::chrono::milliseconds>(kCloseFallback), std::move(fn));
  };
  return d;
}

// Only CloseRequested can answer true; the other events are acted on and then let through.
bool on_main_window_event(shell::StateRegistry& state, MainWindowEvent event, bool minimized) {
  switch (event) {
    case MainWindowEvent::CloseRequested:
      return hold_back(state);
    case MainWindowEvent::Resized:
    case MainWindowEvent::Minimized: {
      // One pause per minimize: a new one starts when the window becomes
      // minimized; resizes reported while it stays minimized add nothing,
      // and a resize reported as not minimized (one that raced the state
      // change) does not start a new one.
      if (!minimized) return false;
      auto pause = pause_state(state);
      bool due;
      {
        // Reset and report share one lock, so a report from another thread cannot fall between
        // them. The block ends before the emit, so the mutex is not held while the page is being
        // called.
        std::lock_guard lock(pause->mu);
        if (event == MainWindowEvent::Minimized) pause->gate.reset();
        due = pause->gate.report(true);
      }
      if (due) NV_STATE(state, Desktop)->emit("qv://pause", nullptr);
      return false;
    }
    case MainWindowEvent::Destroyed: {
      // `cancel` is empty when there is no sign-in to stop. The flag is tested and set under the
      // mutex, so it cannot be swapped in between by code that takes the same lock.
      auto oauth = NV_STATE(state, OAuthState);
      std::lock_guard lock(oauth->mu);
      if (oauth->cancel) oauth->cancel->store(true);
      return false;
    }
  }
  return false;
}

bool on_exit_requested(shell::StateRegistry& state, int code) {
  // Tested before hold_back, so a restart neither asks the page nor touches the close state.
  if (code == shell::App::kRestartCode) return false;
  return hold_back(state);
}

// A drop without usable files sends no event, yet register_drop has already replaced the entries,
// so ids from the drop before it stop working.
void on_files_dropped(shell::StateRegistry& state, double x, double y, const std::vector<std::string>& paths) {
  auto files = register_drop(*NV_STATE(state, DropState), paths);
  if (!files.empty()) (void)NV_STATE(state, Desktop)->emit("norvane://file-drop", file_drop_payload(x, y, files));
}

void close_ready_command(CommandHost& host, CommandResponder respond) {
  auto close = NV_STATE(host.state(), CloseState);
  auto desktop = NV_STATE(host.state(), Desktop);
  close_ready(*close, close_driver(*desktop));
  respond(CommandReply::ok(nullptr));
}

// Other text is refused before the desktop is touched. A shell that leaves set_composited_layers
// empty still gets a success reply, so the page need not know whether the setting exists.
void compositing_command(CommandHost& host, const std::string& layers, CommandResponder respond) {
  if (layers != "on" && layers != "off") return respond(CommandReply::fail("Command compositing: layers must be on or off"));
  auto desktop = NV_STATE(host.state(), Desktop);
  if (desktop->set_composited_layers) desktop->set_composited_layers(layers == "on");
  respond(CommandReply::ok(nullptr));
}

void open_external_command(CommandHost& host, const std::string& url, CommandResponder respond) {
  auto desktop = NV_STATE(host.state(), Desktop);
  respond(error_or_null(open_external(url, desktop->open_uri)));
}

namespace {

// Reads a file registered by a drop or a folder pick, off the main thread.
void read_registered_file(DropState& state, const std::string& id, const char* unknown, CommandResponder respond) {
  auto path = dropped_file_path(state, id);
  if (!path) return respond(CommandReply::fail(unknown));
  try {
    // The path is copied into the task, so the read does not touch `state` and a new drop may
    // replace the entries meanwhile.
    auto result = shell::Runtime::global().spawn_blocking([p = *path] { return read_dropped_file(p); }).get();
    if (result.index() == 1) return respond(CommandReply::fail(std::get<1>(result)));
    // The bytes are moved, since a file may be as large as kMaxDroppedFileBytes and a copy would
    // double that.
    respond(CommandReply::raw(std::move(std::get<0>(result))));
  } catch (const std::exception& e) {
    respond(CommandReply::fail(std::string("The file could not be read: ") + e.what()));
  }
}

}  // namespace

void dropped_file_read_command(CommandHost& host, const std::string& id, CommandResponder respond) {
  read_registered_file(*NV_STATE(host.state(), DropState), id, "Not a dropped file", std::move(respond));
}

// Answers null when the user cancels and a payload when a folder was chosen, even one without
// files, so the page can tell the two apart. Dialog, folder check and walk all run in one blocking
// task.
void pick_folder_command(CommandHost& host, CommandResponder respond) {
  auto desktop = NV_STATE(host.state(), Desktop);
  auto picks = NV_STATE(host.state(), FolderPickState);
  try {
    auto reply = shell::Runtime::global()
                     .spawn_blocking([choose = desktop->choose_folder, picks]() -> CommandReply {
                       SaveChoice choice = choose ? choose() : SaveChoice::error("Folders can't be picked here");
                       if (choice.kind == SaveChoice::Kind::Cancelled) return CommandReply::ok(nullptr);
                       if (choice.kind == SaveChoice::Kind::Error) return CommandReply::fail(choice.value);
                       std::error_code ec;
                       // The error_code overload does not throw: a path that is missing or cannot
                       // be examined counts as not being a folder.
                       if (!std::filesystem::is_directory(choice.value, ec))
                         return CommandReply::fail("The chosen place is not a folder on this computer");
                       auto files = register_folder_pick(*picks, choice.value);
                       return CommandReply::ok(folder_pick_payload(choice.value, files));
                     })
                     .get();
    respond(std::move(reply));
  } catch (const std::exception& e) {
    respond(CommandReply::fail(std::string("The folder could not be read: ") + e.what()));
  }
}

void picked_file_read_command(CommandHost& host, const std::string& id, CommandResponder respond) {
  read_registered_file(*NV_STATE(host.state(), FolderPickState), id, "Not a picked file", std::move(respond));
}

void save_file_command(CommandHost& host, std::vector<std::uint8_t> bytes, const shell::Headers& headers,
                       CommandResponder respond) {
  // Decoding comes before cleaning, so separators hidden by percent-encoding are caught too:
  // "a%2Fb.txt" becomes "a/b.txt" and then "b.txt". A missing header gives an empty name, which
  // turns into the default one.
  std::string name = sanitize_file_name(file_name_from_header(headers.get("x-file-name")));
  auto desktop = NV_STATE(host.state(), Desktop);
  try {
    auto outcome = shell::Runtime::global()
                       .spawn_blocking([name, bytes = std::move(bytes), choose = desktop->choose_save_path] {
                         return save_file_blocking(name, bytes, choose);
                       })
                       .get();
    if (outcome.index() == 1) return respond(CommandReply::fail(std::get<1>(outcome)));
    // The reply is true when the file was written and false when the user cancelled; a cancel is
    // not an error.
    respond(CommandReply::ok(std::get<0>(outcome)));
  } catch (const std::exception& e) {
    respond(CommandReply::fail(std::string("The file could not be saved: ") + e.what()));
  }
}

namespace {

// Shared by both secrets, with `get` choosing which one is read. Alternative 1 of the result is an
// error text; alternative 0 is an optional, and an empty one is answered with null, so a missing
// secret is not a failure.
void secret_get_command(TokenRead (*get)(), CommandResponder respond) {
  run_keyring_task([get, respond = std::move(respond)] {
    auto read = get();
    if (read.index() == 1) return respond(CommandReply::fail(std::get<1>(read)));
    const auto& text = std::get<0>(read);
    respond(CommandReply::ok(text ? json(*text) : json(nullptr)));
  });
}

}  // namespace

void token_get_command(CommandResponder respond) { secret_get_command(token_get, std::move(respond)); }

void token_set_command(const std::string& token, CommandResponder respond) {
  // The token is captured by value, because the task must not depend on the caller's string still
  // existing when it runs.
  run_keyring_task([token, respond = std::move(respond)] { respond(error_or_null(token_set(token))); });
}

void token_clear_command(CommandResponder respond) {
  run_keyring_task([respond = std::move(respond)] { respond(error_or_null(token_clear())); });
}

void ai_key_get_command(CommandResponder respond) { secret_get_command(ai_key_get, std::move(respond)); }

void ai_key_set_command(const std::string& key, CommandResponder respond) {
  run_keyring_task([key, respond = std::move(respond)] { respond(error_or_null(ai_key_set(key))); });
}

void ai_key_clear_command(CommandResponder respond) {
  run_keyring_task([respond = std::move(respond)] { respond(error_or_null(ai_key_clear())); });
}

}  // namespace norvane
