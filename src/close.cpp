#include "close.h"

namespace norvane {

bool on_close_requested(CloseState& state, const CloseDriver& driver) {
  {
    std::lock_guard lock(state.mu);
    if (state.exiting) return false;
    if (state.requested) return true;
    state.requested = true;
  }
  driver.schedule_fallback([&state, driver] { close_ready(state, driver); });
  if (driver.emit_close_requested()) return true;
  // The page cannot be told, so nothing will answer: exit now.
  close_ready(state, driver);
  return true;
}

void close_ready(CloseState& state, const CloseDriver& driver) {
  {
    std::lock_guard lock(state.mu);
    if (!state.requested || state.exiting) return;
    state.exiting = true;
  }
  driver.exit();
}

}  // namespace norvane
