/*
 * Drives the loopback sign-in listener over real TCP sockets and checks both what the client reads
 * and what the application is told. start() launches a flow whose two callbacks write into an
 * Inbox, request() plays the browser, and wait() blocks until the flow reports. The flow works
 * alongside the test thread, so Inbox locks its data and has to outlive the flow that calls into
 * it. A flow reports either the callback's query as a string, or null after a cancel, a
 * replacement or a timeout.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "oauth.h"

using namespace norvane;
using namespace std::chrono_literals;

namespace {

// Collects the one message a flow sends.
struct Inbox {
  // Guards messages and returned, which the flow's callbacks change while the test thread waits or
  // counts.
  std::mutex mu;
  std::condition_variable cv;
  // A list, so that a second message would show up in count() instead of overwriting the first.
  std::vector<json> messages;
  // Goes up when the browser's callback was served; a flow that times out leaves it at 0.
  int returned = 0;

  // The lambda holds a bare this pointer, so the Inbox must not move or die before the flow has
  // ended.
  std::function<void(const json&)> sender() {
    return [this](const json& m) {
      std::lock_guard lock(mu);
      messages.push_back(m);
      cv.notify_all();
    };
  }
  std::function<void()> on_returned() {
    return [this] {
      std::lock_guard lock(mu);
      ++returned;
    };
  }
  // The predicate makes a message that came before the call count at once and ignores spurious
  // wake-ups. The message is read, not removed. On timeout a string comes back, which can't be
  // mistaken for the null that ends a cancelled flow.
  json wait(std::chrono::milliseconds limit = 3s) {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, limit, [&] { return !messages.empty(); })) << "no message";
    return messages.empty() ? json("<none>") : messages.front();
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return messages.size();
  }
};

// A real client on the loopback interface: sends `raw` and reads the whole answer.
std::string request(std::uint16_t port, const std::string& raw, bool close_early = false) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // This text matches no HTTP status line, so the caller's comparison fails with a readable
    // value.
    return "<connect failed>";
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default SIGPIPE
  // would end the whole test program.
  if (!raw.empty()) (void)::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  // Closes only the sending half: the listener sees the end of input while the answer can still be
  // read.
  if (close_early) ::shutdown(fd, SHUT_WR);
  // Collects pieces until the listener closes the connection or recv fails, so the call blocks for
  // as long as the connection stays open.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// The expectation doesn't stop the function; if the start failed, std::get throws and that ends
// the test. The caller keeps its own shared_ptr, through which it can cancel the flow later.
std::uint16_t start(std::shared_ptr<OAuthState> state, Inbox& inbox, std::chrono::milliseconds timeout = 10s) {
  auto started = start_loopback_flow(std::move(state), inbox.sender(), inbox.on_returned(), timeout);
  EXPECT_TRUE(std::holds_alternative<std::uint16_t>(started));
  return std::get<std::uint16_t>(started);
}

// Without a line end, find gives npos and the whole text comes back, so an empty or failed answer
// is compared as it is.
std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

}  // namespace

TEST(LoopbackListener, RequestLinesThatAreNotTheCallbackAreRefused) {
  struct Case {
    const char* line;
    std::optional<std::string> query;
  };
  // The query must come back undecoded: a%20b stays a%20b. Trailing carriage returns are dropped,
  // while an empty query, another method or its lower-case form, a longer path, a doubled space, a
  // fourth word, HTTP/2 and a raw 0xff byte each give no query.
  const Case cases[] = {
      {"GET /callback?code=a%20b&state=x HTTP/1.1", "code=a%20b&state=x"},
      {"GET /callback?x HTTP/1.0\r\r", "x"},
      {"GET /callback? HTTP/1.1", std::nullopt},
      {"GET /callback HTTP/1.1", std::nullopt},
      {"GET /callbackx?code=1 HTTP/1.1", std::nullopt},
      {"GET /favicon.ico HTTP/1.1", std::nullopt},
      {"POST /callback?code=1 HTTP/1.1", std::nullopt},
      {"get /callback?code=1 HTTP/1.1", std::nullopt},
      {"GET /callback?code=1 HTTP/2", std::nullopt},
      {"GET  /callback?code=1 HTTP/1.1", std::nullopt},
      {"GET /callback?code=1 HTTP/1.1 extra", std::nullopt},
      {"GET /callback?code=\xff HTTP/1.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(callback_query(c.line), c.query) << c.line;
}

TEST(LoopbackListener, ResultPageSaysWhetherTheProviderReturnedACode) {
  const std::string ok = "You're signed in. You can close this tab and go back to Norvane.";
  const std::string unfinished = "Sign-in didn't finish. You can close this tab and go back to Norvane.";
  // Names are matched whole and values don't count: codes=1 and x=code are not a code, yet a bare
  // code without a value is. An error outweighs a code in the same query.
  for (auto [query, message] : {std::pair{"code=1&state=2", ok}, {"state=2&code", ok}, {"error=denied", unfinished},
                                {"code=1&error=x", unfinished}, {"codes=1", unfinished}, {"x=code", unfinished}}) {
    auto page = loopback_result_page(query);
    EXPECT_NE(page.find("<p>" + message + "</p>"), std::string::npos) << query;
    EXPECT_EQ(page.rfind("<!doctype html><html lang=\"en\">", 0), 0u);
    // The page's script replaces the tab's address with the bare path, so the code doesn't stay in
    // the address bar or history.
    EXPECT_NE(page.find("history.replaceState(null,\"\",\"/callback\")"), std::string::npos);
  }
}

TEST(LoopbackListener, OtherRequestsGet404AndTheCallbackEndsTheFlow) {
  auto state = std::make_shared<OAuthState>();
  Inbox inbox;
  auto port = start(state, inbox);
  ASSERT_NE(port, 0);

  // The browser's icon request, a POST, an empty query, a silent client, a
  // request without a line end and an oversized request line: all answered
  // or dropped while the flow keeps listening.
  for (std::string raw : {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", "POST /callback?code=1 HTTP/1.1\r\n\r\n",
                          "GET /callback? HTTP/1.1\r\n\r\n"}) {
    auto answer = request(port, raw);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found") << raw;
    EXPECT_NE(answer.find("Content-Length: 9\r\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 9), "Not found");
  }
  // No line end ever comes here; the half-close is what tells the listener that nothing more will
  // follow.
  EXPECT_EQ(status_line(request(port, "GET /callback?code=1", true)), "HTTP/1.1 404 Not Found");
  // 14 + 9000 = 9014 bytes without a line end, and the sending half stays open, so the listener
  // has to give up on the line by itself.
  EXPECT_EQ(status_line(request(port, "GET /callback?" + std::string(9000, 'a'))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(inbox.count(), 0u);

  auto answer = request(port, "GET /callback?code=4%2F0A&state=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  for (const char* header : {"Content-Type: text/html; charset=utf-8\r\n", "Cache-Control: no-store\r\n",
                             "Referrer-Policy: no-referrer\r\n", "Connection: close\r\n"})
    EXPECT_NE(answer.find(header), std::string::npos) << header;
  // The 4 skips the blank line that ends the headers. What remains is the full body, since
  // request() read up to the close, so its size can be held against Content-Length.
  auto body = answer.substr(answer.find("\r\n\r\n") + 4);
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_NE(body.find("You're signed in."), std::string::npos);

  EXPECT_EQ(inbox.wait(), json("code=4%2F0A&state=s1"));  // exactly as sent, not decoded
  // wait() returns on the first message; the pause gives a wrong second one time to arrive and
  // lets the flow finish its own clean-up.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(inbox.count(), 1u);
  EXPECT_EQ(inbox.returned, 1);
  // The flow's thread also writes cancel, so it is read under the state's mutex.
  std::lock_guard lock(state->mu);
  EXPECT_EQ(state->cancel, nullptr);  // the finished flow cleared itself
}

TEST(LoopbackListener, CancelTimeoutAndANewerFlowEachEndWithNull) {
  // Cancel.
  auto state = std::make_shared<OAuthState>();
  Inbox cancelled;
  start(state, cancelled);
  state->cancel_flow();
  // One second is far below the flow's ten-second deadline, so a null here comes from the cancel
  // and not from the timeout.
  EXPECT_EQ(cancelled.wait(1s), json(nullptr));

  // A second start replaces the first; the second keeps its own port.
  Inbox first, second;
  auto p1 = start(state, first);
  auto p2 = start(state, second);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(first.wait(1s), json(nullptr));
  EXPECT_EQ(second.count(), 0u);
  // A refusal by the provider is still a valid callback: the browser gets 200 and the query is
  // passed on for the application to judge.
  EXPECT_EQ(status_line(request(p2, "GET /callback?error=access_denied HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(second.wait(), json("error=access_denied"));
  // The replaced flow got its null without a browser callback, so the 1 belongs to the second
  // flow.
  EXPECT_EQ(first.returned + second.returned, 1);

  // The deadline.
  Inbox timed_out;
  // Taken before the start, so the measured time can't come out shorter than the flow's own 300
  // ms.
  auto t0 = std::chrono::steady_clock::now();
  start(state, timed_out, 300ms);
  EXPECT_EQ(timed_out.wait(2s), json(nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
  EXPECT_EQ(timed_out.returned, 0);
}

TEST(LoopbackListener, CancelReachesAFlowThatIsReadingASlowClient) {
  auto state = std::make_shared<OAuthState>();
  Inbox inbox;
  auto port = start(state, inbox);
  // A client that connects and sends a few bytes at a time, never a line end.
  std::thread slow([port] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      for (int i = 0; i < 30; ++i) {
        // A failed send means the listener has closed the connection, so the client stops early
        // instead of using up its 30 rounds.
        if (::send(fd, "G", 1, MSG_NOSIGNAL) <= 0) break;
        std::this_thread::sleep_for(100ms);
      }
    ::close(fd);
  });
  // Lets the client connect and send a few bytes first, so the cancel arrives while the flow is
  // reading and not while it waits for a connection.
  std::this_thread::sleep_for(300ms);
  state->cancel_flow();
  // The client goes on for about 3 s (30 x 100 ms), so a null within 1.5 s shows that the cancel
  // broke into the read.
  EXPECT_EQ(inbox.wait(1500ms), json(nullptr));
  // A std::thread destroyed while still joinable terminates the program.
  slow.join();
}

TEST(LoopbackListener, AClientSendingAByteASecondIsDroppedAfterFiveSeconds) {
  auto state = std::make_shared<OAuthState>();
  Inbox inbox;
  // The long deadline keeps the flow's own timeout out of the measurement.
  auto port = start(state, inbox, 60s);
  std::atomic<bool> dropped{false};
  std::thread trickle([port, &dropped] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      for (int i = 0; i < 12; ++i) {
        if (::send(fd, "G", 1, MSG_NOSIGNAL) <= 0) break;
        std::this_thread::sleep_for(900ms);
      }
    char c;
    // Zero means an orderly close and an error other than EAGAIN a broken connection; EAGAIN alone
    // means still open with nothing to read. errno is looked at only when recv failed.
    dropped = ::recv(fd, &c, 1, MSG_DONTWAIT) >= 0 || errno != EAGAIN;
    ::close(fd);
  });
  std::this_thread::sleep_for(200ms);
  auto t0 = std::chrono::steady_clock::now();
  // The real callback comes in behind the trickling client and is served
  // once that client's five seconds are over, long before the flow's deadline.
  auto answer = request(port, "GET /callback?code=c&state=s HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  // The client would trickle for 12 x 900 ms = 10.8 s, so an answer within 8 s means it was cut
  // off. Its bytes are never a full second apart, so a limit on silence alone would not have
  // stopped it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
  EXPECT_EQ(inbox.wait(), json("code=c&state=s"));
  trickle.join();
  EXPECT_TRUE(dropped.load());
}
