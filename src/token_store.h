// The session token in the system keyring (the Secret Service), in one entry:
// service = the application identifier, account "session-token".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace norvane {

// Connects to the Secret Service and makes it the process's credential store.
// Returns an error text, empty on success. When it fails, each later token
// call tries to connect again, so a keyring started afterwards is found.
std::string install_credential_store();

// A token (or none), or the error text for the user.
using TokenRead = std::variant<std::optional<std::string>, std::string>;

TokenRead token_get();
// The error text, empty on success.
std::string token_set(const std::string& token);
std::string token_clear();

// Runs keyring work off the main thread, one call at a time in the order
// given, so a slow keyring never freezes the window.
void run_keyring_task(std::function<void()> task);

// The text for a keyring that cannot be used, followed by the store's
// description in parentheses.
std::string keyring_unavailable_text(const std::string& description);

}  // namespace norvane
