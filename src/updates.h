// Self-updates: the update found by the last check, and the commands that
// check the feed and install a signed update.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands.h"

namespace norvane {

namespace shell {
class App;
}

struct Update {
  std::string version;
  std::string notes;
  std::string url;        // the package
  std::string signature;  // the package's minisign signature file, in Base64
};

struct Pending {
  std::mutex mu;
  std::optional<Update> update;
};

std::optional<Update> pending_update(Pending& pending);
void store_pending_update(Pending& pending, std::optional<Update> update);

// What the update commands work with, registered as managed state.
struct UpdateHost {
  std::string feed;    // the manifest's address
  std::string pubkey;  // Base64 of the minisign public-key file; empty: installs are refused
  bool allow_loopback_http = false;  // test builds pointed at a local feed
  // Ends the process and starts `program` (the installed one). Never
  // returns in the running program.
  std::function<void(const std::string& program)> restart;
};

// Registers the update host for the running shell: the built-in feed and
// key (test builds may point both elsewhere through the environment).
void install_updater(shell::App& app);

// The manifest itself is not signed, so the version it announces is only
// believed when the package's signature names it in its trusted comment
// ("version:0.14.0"): otherwise an old signed package could be offered as
// newer. Empty when `pubkey` vouches for the version; else the error text.
// A build without a usable key installs nothing, so there is nothing to bind.
std::string version_binding_error(const Update& update, const std::string& pubkey);

// {version, notes, canInstall}.
json update_info(const Update& update, bool can_install);

// Command bodies.
void update_check_command(CommandHost& host, CommandResponder respond);
void update_install_command(CommandHost& host, Channel on_progress, CommandResponder respond);

}  // namespace norvane
