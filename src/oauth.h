// Browser sign-in: a one-shot HTTP listener on the loopback interface that
// waits for the identity provider's return to "/callback" and hands its raw
// query string to the page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands.h"

namespace norvane {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct OAuthState {
  std::mutex mu;
  // The running listener's cancel flag, which its thread polls.
  CancelFlag cancel;

  // Puts `flag` in place of the current flow's flag and sets the one it
  // replaces, so the older flow ends with null.
  void replace_flow(CancelFlag flag);
  // Takes the current flag out of the state and sets it.
  void cancel_flow();
  // Leaves no flag when the state still holds this very one.
  void clear_if_current(const CancelFlag& flag);
};

inline constexpr auto kLoopbackDeadline = std::chrono::seconds(300);

// Serves one listening socket until an accepted "GET /callback?…" arrives
// (returns its query), the deadline passes or `cancel` is set (none). Other
// requests get 404 and the wait goes on. Does not close `listen_fd`.
std::optional<std::string> serve_loopback(int listen_fd, const std::atomic<bool>& cancel,
                                          std::chrono::steady_clock::time_point deadline);

// The query of an accepted callback request line, or none.
std::optional<std::string> callback_query(std::string_view request_line);

// The page the browser shows after the callback.
std::string loopback_result_page(std::string_view query);

// Opens a listener on 127.0.0.1 at a port the system picks, makes it the
// current flow and serves it on a detached thread. The thread sends the
// query (a JSON string) or null through `send` exactly once, calls
// `on_returned` when a callback arrived, then clears its flag. Returns the
// port, or the system's error text when the listener cannot be opened.
std::variant<std::uint16_t, std::string> start_loopback_flow(
    std::shared_ptr<OAuthState> state, std::function<void(const json&)> send, std::function<void()> on_returned,
    std::chrono::milliseconds timeout = kLoopbackDeadline);

// Command bodies.
void oauth_loopback_start_command(CommandHost& host, Channel on_result, CommandResponder respond);
void oauth_loopback_cancel_command(CommandHost& host, CommandResponder respond);

}  // namespace norvane
