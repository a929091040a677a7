// The close handshake: a request to close the main window or to exit is held
// back once, the page is asked to save ("qv://close-requested"), and the
// program exits when the page answers `close_ready`, when the 5-second
// fallback fires, or at once when the page cannot be told.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace norvane {

struct CloseState {
  std::mutex mu;
  bool requested = false;  // a request was held back and the page asked to save
  bool exiting = false;    // requests are no longer held back
};

inline constexpr std::chrono::seconds kCloseFallback{5};

// What the handshake does to the outside world; the shell supplies the real
// ones, tests record the calls.
struct CloseDriver {
  // Sends "qv://close-requested" to the page; false when it cannot be sent.
  std::function<bool()> emit_close_requested;
  // Asks the program to exit with status 0. Called outside the lock.
  std::function<void()> exit;
  // Runs `fn` once, kCloseFallback from now, on the main thread.
  std::function<void(std::function<void()> fn)> schedule_fallback;
};

// True when the caller must hold the close or exit back.
bool on_close_requested(CloseState& state, const CloseDriver& driver);

// The page has saved (`close_ready`) or the fallback fired: exits when a close
// is pending, otherwise does nothing.
void close_ready(CloseState& state, const CloseDriver& driver);

// Decides when the page gets "qv://pause": once each time the window becomes
// minimized, however many resize or state reports the toolkit sends.
class PauseGate {
 public:
  // Feed every resize or window-state report; true when a pause is due.
  bool report(bool minimized) {
    if (!minimized) {
      sent_ = false;
      return false;
    }
    if (sent_) return false;
    sent_ = true;
    return true;
  }
  // A new minimize begins: the next report while minimized sends a pause.
  void reset() { sent_ = false; }

 private:
  bool sent_ = false;
};

}  // namespace norvane
