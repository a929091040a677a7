// The browser sign-in's loopback listener state.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace norvane {

struct OAuthState {
  std::mutex mu;
  // The running listener's cancel flag, which its thread polls.
  std::shared_ptr<std::atomic<bool>> cancel;
};

}  // namespace norvane
