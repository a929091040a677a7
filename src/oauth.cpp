/*
 * Catches the browser's return from a sign-in on a loopback port and passes its query string on.
 * start_loopback_flow opens the socket, registers a cancel flag in OAuthState and starts a thread
 * that runs serve_loopback; that loop reads one connection at a time and lets callback_query judge
 * the request line. The flag is shared by the state and the thread, so a newer flow or a cancel
 * command can end the wait from outside. The mutex guards the pointer in the state, while the flag
 * itself is atomic and polled without a lock.
 */
#include "oauth.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "lib.h"
#include "shell/app.h"

namespace norvane {

// The old flag is swapped out under the lock and set after it is released. The thread that polls
// it holds its own reference, so the flag outlives its removal from the state.
void OAuthState::replace_flow(CancelFlag flag) {
  CancelFlag old;
  {
    std::lock_guard lock(mu);
    old = std::exchange(cancel, std::move(flag));
  }
  if (old) old->store(true);
}

void OAuthState::cancel_flow() {
  CancelFlag old;
  {
    std::lock_guard lock(mu);
    old = std::exchange(cancel, nullptr);
  }
  if (old) old->store(true);
}

void OAuthState::clear_if_current(const CancelFlag& flag) {
  std::lock_guard lock(mu);
  // By the time a thread finishes, a newer flow may have put its flag here. Comparing the pointers
  // keeps that one, so it can still be cancelled.
  if (cancel == flag) cancel = nullptr;
}

namespace {

constexpr auto kAcceptPoll = std::chrono::milliseconds(50);
constexpr auto kConnectionLimit = std::chrono::seconds(5);
constexpr std::size_t kReadChunk = 1024;
constexpr std::size_t kLineLimit = 8191;
constexpr std::string_view kCallback = "/callback";

// Strict check: n is the number of continuation bytes and cp collects the code point. It refuses
// stray continuation bytes, cut-off sequences, surrogates and values above 0x10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return false;
    // i + n is the index of the last continuation byte, which has to lie inside the text.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs n continuation bytes; anything below it is an overlong form.
    // The bytes C0 AF give 0x2F, which is below 0x80, and are refused.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

void send_response(int fd, std::string_view status, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
  out += "Content-Type: text/html; charset=utf-8\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the program.
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // write errors are ignored
    sent += static_cast<std::size_t>(n);
  }
}

// Reads until a line end, the peer stops, a read fails or times out, the
// line limit is passed, or the flow ends meanwhile.
std::string read_request_head(int fd, const std::atomic<bool>& cancel,
                              std::chrono::steady_clock::time_point deadline) {
  std::string buf;
  char chunk[kReadChunk];
  // The limit is tested before each read, so the buffer can reach 8191 + 1024 = 9215 bytes.
  // Without a line end in it, the caller answers 404.
  while (buf.find('\n') == std::string::npos && buf.size() <= kLineLimit) {
    if (cancel.load() || std::chrono::steady_clock::now() >= deadline) break;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  return buf;
}

}  // namespace

// For "GET /callback?code=a HTTP/1.1" the result is "code=a", still percent-encoded. The line must
// have three words split by single spaces; two spaces in a row make an empty fourth word and the
// line is refused.
std::optional<std::string> callback_query(std::string_view line) {
  if (!valid_utf8(line)) return std::nullopt;
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> words;
  while (true) {
    auto sp = line.find(' ');
    words.push_back(line.substr(0, sp));
    if (sp == std::string_view::npos) break;
    line.remove_prefix(sp + 1);
  }
  if (words.size() != 3 || words[0] != "GET") return std::nullopt;
  if (words[2].substr(0, 7) != "HTTP/1.") return std::nullopt;
  std::string_view target = words[1];
  if (target.substr(0, kCallback.size()) != kCallback) return std::nullopt;
  target.remove_prefix(kCallback.size());
  // What follows the path must be "?" and at least one more character. This refuses "/callback?"
  // with an empty query as well as longer paths such as "/callbacks?code=a".
  if (target.size() < 2 || target[0] != '?') return std::nullopt;
  return std::string(target.substr(1));
}

// Looks at parameter names alone: "code=a&state=b" gives the success text, while "code=a&error=b"
// or a query without code gives the other. No part of the query is written into the page, and the
// page's script replaces the address so that the query leaves the address bar.
std::string loopback_result_page(std::string_view query) {
  bool code = false, error = false;
  while (true) {
    auto amp = query.find('&');
    std::string_view param = query.substr(0, amp);
    std::string_view name = param.substr(0, param.find('='));
    if (name == "code") code = true;
    if (name == "error") error = true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  const char* message = code && !error ? "You're signed in. You can close this tab and go back to Norvane."
                                       : "Sign-in didn't finish. You can close this tab and go back to Norvane.";
  return std::string(
             "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Norvane</title>"
             "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
             "<script>history.replaceState(null,\"\",\"/callback\")</script></head>"
             "<body style=\"font-family:system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;"
             "margin:0\"><p>") +
         message + "</p></body></html>";
}

std::optional<std::string> serve_loopback(int listen_fd, const std::atomic<bool>& cancel,
                                          std::chrono::steady_clock::time_point deadline) {
  // With a non-blocking listener accept4 returns at once when nobody is waiting, so the loop gets
  // to look at cancel and the deadline about every 50 ms.
  int flags = ::fcntl(listen_fd, F_GETFL);
  if (flags < 0 || ::fcntl(listen_fd, F_SETFL, flags | O_NONBLOCK) < 0) return std::nullopt;
  while (!cancel.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      std::this_thread::sleep_for(kAcceptPoll);
      continue;
    }
    // An accepted socket starts out blocking; reads wait a second at most.
    timeval limit{1, 0};
    int cflags = ::fcntl(conn, F_GETFL);
    if (cflags < 0 || ::fcntl(conn, F_SETFL, cflags & ~O_NONBLOCK) < 0 ||
        ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) < 0 ||
        ::setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) < 0) {
      ::close(conn);
      continue;
    }
    // One connection gets a few seconds at most, so a peer that trickles a
    // byte at a time cannot hold the listener until its overall deadline.
    std::string head = read_request_head(conn, cancel, std::min(deadline, std::chrono::steady_clock::now() + kConnectionLimit));
    auto eol = head.find('\n');
    std::optional<std::string> query;
    if (eol != std::string::npos) query = callback_query(std::string_view(head).substr(0, eol));
    if (!query) {
      send_response(conn, "404 Not Found", "Not found");
      ::close(conn);
      continue;
    }
    send_response(conn, "200 OK", loopback_result_page(*query));
    ::close(conn);
    return query;
  }
  return std::nullopt;
}

std::variant<std::uint16_t, std::string> start_loopback_flow(std::shared_ptr<OAuthState> state,
                                                              std::function<void(const json&)> send,
                                                              std::function<void()> on_returned,
                                                              std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then writes the chosen port back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 16) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    // The text is taken before close, which may change errno.
    std::string err = std::strerror(errno);
    ::close(fd);
    return err;
  }
  std::uint16_t port = ntohs(addr.sin_port);

  // The socket already listens at this point, so a browser sent to the port before the thread runs
  // waits in the backlog.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  state->replace_flow(flag);
  try {
    // The thread owns fd and closes it before reporting, so the port is free again when the result
    // arrives. It also shares ownership of state, which therefore lasts until the final
    // clear_if_current.
    std::thread([state, flag, fd, timeout, send = std::move(send), on_returned = std::move(on_returned)] {
      auto query = serve_loopback(fd, *flag, std::chrono::steady_clock::now() + timeout);
      ::close(fd);
      send(query ? json(*query) : json(nullptr));
      if (query && on_returned) on_returned();
      state->clear_if_current(flag);
    }).detach();
  } catch (...) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  return port;
}

void oauth_loopback_start_command(CommandHost& host, Channel on_result, CommandResponder respond) {
  auto state = NV_STATE(host.state(), OAuthState);
  auto started = start_loopback_flow(
      state, [send = std::move(on_result.send)](const json& message) { (void)send(message); },
      [] {
        // This callback runs on the listener thread, while the window may be touched on the main
        // thread alone. The app is looked up there, when the task runs, and may be gone by then.
        shell::App::post_main([] {
          if (auto* app = current_app()) focus_main_window(*app);
        });
      });
  if (auto* err = std::get_if<std::string>(&started)) return respond(CommandReply::fail(*err));
  json reply = json::object();
  reply["port"] = std::get<std::uint16_t>(started);
  respond(CommandReply::ok(std::move(reply)));
}

void oauth_loopback_cancel_command(CommandHost& host, CommandResponder respond) {
  NV_STATE(host.state(), OAuthState)->cancel_flow();
  respond(CommandReply::ok(nullptr));
}

}  // namespace norvane
