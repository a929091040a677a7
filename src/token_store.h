// The session token in the system keyring.
#pragma once

#include <string>

namespace norvane {

// Makes the system keyring the process's credential store. Returns an error
// text, empty on success.
std::string install_credential_store();

}  // namespace norvane
