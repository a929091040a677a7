#include "token_store.h"

namespace norvane {

std::string install_credential_store() { return {}; }

}  // namespace norvane
