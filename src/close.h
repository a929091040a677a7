// The close handshake's state: whether a close was requested and whether the
// program is exiting.
#pragma once

#include <mutex>

namespace norvane {

struct CloseState {
  std::mutex mu;
  bool requested = false;
  bool exiting = false;
};

}  // namespace norvane
