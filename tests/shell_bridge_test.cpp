/*
 * Sends hand-built requests through the shell bridge and compares the status, body and side
 * effects with what a page should see. A Rig request starts out acceptable, and many tests then
 * change a part of it. Rig::send passes it to Bridge::handle, runs the tasks the host queued on
 * the same thread and returns the captured response. Window operations and hub deliveries end up
 * in vectors, so a test can also prove that nothing happened.
 */
#include <gtest/gtest.h>

#include <deque>

#include "commands.h"
#include "mirror/endpoint.h"
#include "shell/bridge.h"

using namespace norvane;
using shell::SchemeRequest;
using shell::SchemeResponse;

namespace {

// The application side of the bridge without threads: spawn only queues a task, and nothing queued
// runs until drain is called.
class FakeHost : public CommandHost {
 public:
  shell::StateRegistry registry;
  std::vector<std::pair<std::uint64_t, json>> sent;
  std::deque<std::function<void()>> tasks;
  shell::StateRegistry& state() override { return registry; }
  Channel channel(std::uint64_t id) override {
    // The sender holds a pointer to this host, so a channel must not outlive it. Returning true
    // reports the message as delivered.
    return Channel{id, [this, id](const json& m) {
                     sent.emplace_back(id, m);
                     return true;
                   }};
  }
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void drain() {
    while (!tasks.empty()) {
      // The task leaves the queue before it runs, because it may spawn another one; the loop then
      // picks that up in the same drain.
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
};

// Members are built in declaration order: the bridge takes the host and the hub, so both stand
// above it. The callbacks capture this, so a Rig must stay where it was built.
struct Rig {
  FakeHost host;
  std::vector<std::pair<std::uint64_t, json>> delivered;
  shell::EventHub hub{[this](std::uint64_t ch, const json& m) {
    delivered.emplace_back(ch, m);
    return true;
  }};
  std::vector<FrameworkOp> window_ops;
  shell::Bridge bridge{shell::Bridge::make_key(), host, hub, [this](FrameworkOp op, const json&) {
                         window_ops.push_back(op);
                         return CommandReply::ok(nullptr);
                       }};

  // Builds a request that meets the key, origin, window and method conditions, for example path
  // /token_get with body {}.
  SchemeRequest request(std::string command, std::string body = "{}", bool json_body = true) {
    SchemeRequest r;
    r.method = "POST";
    r.path = "/" + command;
    r.from_main_window = true;
    r.headers.set("Origin", "norvane://localhost");
    r.headers.set("x-nv-key", bridge.key());
    r.headers.set("content-type", json_body ? "application/json" : "application/octet-stream");
    r.body.assign(body.begin(), body.end());
    return r;
  }

  SchemeResponse send(SchemeRequest r) {
    // The reply may come during handle or from a queued task, so it is read only after drain. If
    // none came, the test fails and an empty response avoids reading an unset optional.
    std::optional<SchemeResponse> out;
    bridge.handle(std::move(r), [&](SchemeResponse resp) { out = std::move(resp); });
    host.drain();
    EXPECT_TRUE(out.has_value());
    return out.value_or(SchemeResponse{});
  }

  static std::string text(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }
};

}  // namespace

TEST(Bridge, KeyIs64LowercaseHexAndNewEachTime) {
  auto a = shell::Bridge::make_key(), b = shell::Bridge::make_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(Bridge, RequestsWithoutTheRightKeyOriginOrWindowDoNothing) {
  Rig rig;
  // Each change breaks one condition of a good request. The key is tried empty, one character
  // short (63) and one too long (65), so matching a prefix is not enough; the origin with a suffix
  // checks the same for Origin.
  auto cases = std::vector<std::function<void(SchemeRequest&)>>{
      [](SchemeRequest& r) { r.headers.set("x-nv-key", ""); },
      [&](SchemeRequest& r) { r.headers.set("x-nv-key", rig.bridge.key().substr(0, 63)); },
      [&](SchemeRequest& r) { r.headers.set("x-nv-key", rig.bridge.key() + "0"); },
      [](SchemeRequest& r) { r.headers.set("Origin", "https://evil.example"); },
      [](SchemeRequest& r) { r.headers.set("Origin", "norvane://localhost.evil"); },
      [](SchemeRequest& r) { r.from_main_window = false; },
      [](SchemeRequest& r) { r.method = "GET"; },
  };
  for (auto& mutate : cases) {
    auto r = rig.request("fw:window.show", R"({"label":"main"})");
    mutate(r);
    auto resp = rig.send(std::move(r));
    EXPECT_EQ(resp.status, 403);
  }
  EXPECT_TRUE(rig.window_ops.empty());
  // The unchanged request succeeds, which shows that the 403s came from the changes. Its body is
  // {}, so window.show is accepted without a label too.
  EXPECT_EQ(rig.send(rig.request("fw:window.show")).status, 200);
  EXPECT_EQ(rig.window_ops.size(), 1u);
}

TEST(Bridge, PreflightIsAnswered) {
  Rig rig;
  // Built by hand with no key, origin or window flag: a preflight must be answered without them,
  // since a browser only names the custom header there and does not send its value.
  SchemeRequest r;
  r.method = "OPTIONS";
  r.path = "/token_get";
  auto resp = rig.send(std::move(r));
  EXPECT_EQ(resp.status, 204);
  EXPECT_EQ(resp.headers.get("access-control-allow-origin").value_or(""), "norvane://localhost");
  EXPECT_NE(resp.headers.get("access-control-allow-headers").value_or("").find("x-nv-key"), std::string::npos);
}

TEST(Bridge, UnknownCommandsAndCaseVariantsAreNotFound) {
  Rig rig;
  for (std::string name : {"nope", "Token_get", "token_gets", "TOKEN_GET", "storage_Connection"}) {
    auto resp = rig.send(rig.request(name));
    EXPECT_EQ(resp.status, 400) << name;
    EXPECT_EQ(Rig::text(resp), "Command " + name + " not found");
  }
}

TEST(Bridge, OnlyTheSixFrameworkOperationsFromMain) {
  Rig rig;
  // window.Show differs from an allowed name only in case, so names must match exactly. The error
  // names the operation without its fw: prefix.
  for (std::string op : {"window.close", "window.set_size", "event.emit", "webview.print", "window.Show"}) {
    auto resp = rig.send(rig.request("fw:" + op, R"({"label":"main"})"));
    EXPECT_EQ(resp.status, 400) << op;
    EXPECT_EQ(Rig::text(resp), "The operation " + op + " is not allowed");
  }
  // An operation that is allowed for main is still refused when its label names another window.
  auto other = rig.send(rig.request("fw:window.minimize", R"({"label":"other"})"));
  EXPECT_EQ(other.status, 400);
  EXPECT_TRUE(rig.window_ops.empty());
  // These four, with event.listen and event.unlisten, make up the six.
  for (std::string op : {"window.minimize", "window.set_focus", "window.set_theme", "window.show"})
    EXPECT_EQ(rig.send(rig.request("fw:" + op, R"({"label":"main"})")).status, 200) << op;
  EXPECT_EQ(rig.window_ops.size(), 4u);
}

TEST(Bridge, EventsReachListenersUntilUnlistened) {
  Rig rig;
  auto resp = rig.send(rig.request("fw:event.listen", R"({"event":"qv://pause","handler":"__CHANNEL__:7"})"));
  ASSERT_EQ(resp.status, 200);
  // The reply body is the listener's id as a JSON number; unlisten needs it back as eventId.
  auto id = json::parse(Rig::text(resp)).get<std::uint64_t>();
  EXPECT_TRUE(rig.hub.emit("qv://pause", nullptr));
  ASSERT_EQ(rig.delivered.size(), 1u);
  // The number after the __CHANNEL__: prefix is the channel the hub delivers to, here 7.
  EXPECT_EQ(rig.delivered[0].first, 7u);
  EXPECT_EQ(rig.delivered[0].second["event"], "qv://pause");
  rig.send(rig.request("fw:event.unlisten", R"({"event":"qv://pause","eventId":)" + std::to_string(id) + "}"));
  rig.hub.emit("qv://pause", nullptr);
  EXPECT_EQ(rig.hub.listener_count("qv://pause"), 0u);
}

TEST(Dispatcher, ArgumentsAreCheckedBeforeTheBodyRuns) {
  Rig rig;
  struct Case {
    const char* command;
    const char* body;
    bool json_body;
    const char* error;
  } cases[] = {
      {"token_set", "{}", true, "Command token_set is missing its argument token"},
      {"token_set", R"({"token":5})", true, "Command token_set: the argument token must be a string"},
      {"ai_key_set", "{}", true, "Command ai_key_set is missing its argument key"},
      {"open_external", R"({"url":null})", true, "Command open_external is missing its argument url"},
      {"update_install", R"({"onProgress":"x"})", true,
       "Command update_install: the argument onProgress must be a channel"},
      {"dropped_file_read", R"({"id":[1]})", true, "Command dropped_file_read: the argument id must be a string"},
      {"save_file", R"({"name":"a"})", true, "The file bytes must be sent as a raw body"},
      {"token_set", "{not json", true, "Command token_set received arguments that are not valid JSON"},
  };
  // The exact text matters as well as the status. A null value counts as missing, while a value of
  // the wrong type gets its own message, as {"token":5} does.
  for (const auto& c : cases) {
    auto resp = rig.send(rig.request(c.command, c.body, c.json_body));
    EXPECT_EQ(resp.status, 400) << c.command;
    EXPECT_EQ(Rig::text(resp), c.error) << c.command;
  }
}

TEST(Dispatcher, StorageConnectionUsesTheEndpointHandle) {
  Rig rig;
  auto dir = std::filesystem::temp_directory_path() / ("nv-bridge-" + shell::Bridge::make_key().substr(0, 8));
  // The command finds the endpoint through the registry, so the handle must be there before the
  // request is sent.
  rig.host.registry.manage(mirror::start_endpoint(dir));
  auto resp = rig.send(rig.request("storage_connection"));
  ASSERT_EQ(resp.status, 200);
  // ordered_json keeps the keys as they were sent; plain json would sort them and hide a change of
  // order.
  auto j = nlohmann::ordered_json::parse(Rig::text(resp));
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "secret", "transport", "mode"}));
  EXPECT_EQ(j["url"], "qvsql://localhost");
  std::filesystem::remove_all(dir);
}

TEST(Dispatcher, CommandTableHasItsCommands) {
  // Order is compared as well as names, so adding, removing or moving a command means changing
  // this list.
  EXPECT_EQ(command_names(),
            (std::vector<std::string>{"token_get", "token_set", "token_clear", "ai_key_get", "ai_key_set",
                                      "ai_key_clear", "save_file", "close_ready",
                                      "update_check", "open_external", "update_install", "dropped_file_read",
                                      "pick_folder", "picked_file_read", "storage_connection", "oauth_loopback_start", "oauth_loopback_cancel",
                                      "compositing"}));
}

TEST(Bridge, ANewPageStartsWithoutTheOldPagesListeners) {
  Rig rig;
  rig.send(rig.request("fw:event.listen", R"({"event":"qv://pause","handler":"__CHANNEL__:3"})"));
  rig.hub.clear();
  rig.send(rig.request("fw:event.listen", R"({"event":"qv://pause","handler":"__CHANNEL__:3"})"));
  rig.hub.emit("qv://pause", nullptr);
  // Both registrations used channel 3, so a first listener that survived clear would show up here
  // as a second delivery.
  EXPECT_EQ(rig.delivered.size(), 1u);
}
