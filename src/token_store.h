// Secrets in the system keyring (the Secret Service), one entry each under
// service = the application identifier: the session token (account
// "session-token") and the AI provider's API key (account "ai-api-key").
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

TokenRead ai_key_get();
std::string ai_key_set(const std::string& key);
std::string ai_key_clear();

// Runs keyring work off the main thread, one call at a time in the order
// given, so a slow keyring never freezes the window.
void run_keyring_task(std::function<void()> task);

// The text for a keyring that cannot be used, followed by the store's
// description in parentheses.
std::string keyring_unavailable_text(const std::string& description);

}  // namespace norvane
