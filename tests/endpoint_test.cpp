/*
 * Sends requests through the storage endpoint and checks which ones reach the handler, on which
 * thread, in what order and with which headers. Rig starts an endpoint, takes the secret from its
 * connection data and builds requests that would be accepted, so a test spoils just the part it is
 * about. Accepted requests are queued to one storage thread, and answers come back through a
 * callback that Rig turns into a future. The fake handler writes to a log that it shares with the
 * test under a mutex. The last test puts the real database handler behind the same path.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>

#include "app_context.h"
#include "mirror/endpoint.h"
#include "store_support.h"

using namespace norvane;
using namespace norvane::testing;
using mirror::Endpoint;
using shell::SchemeRequest;
using shell::Headers;
using shell::SchemeResponse;

namespace {

// Records what reaches it and answers with the operation's name; a body of
// "boom" throws and a body of "none" returns nothing.
class FakeHandler : public mirror::StorageHandler {
 public:
  struct Seen {
    std::string op;
    std::string body;
    std::string thread;
  };
  // Held by shared_ptr because the endpoint owns the handler: the test can still read the log
  // after the handler has closed. The storage thread writes while the test thread reads, hence the
  // mutex.
  struct Log {
    std::mutex mu;
    std::vector<Seen> seen;
    bool closed = false;
  };
  explicit FakeHandler(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  const std::vector<std::string>& ops() const override {
    // The names the endpoint accepts as paths. "close" is a method of the handler but not in this
    // list, so a request for /close is refused. The list is static because a reference to it is
    // returned.
    static const std::vector<std::string> kOps = {"open", "run", "rows", "batch"};
    return kOps;
  }
  std::optional<Bytes> handle(std::string_view op, mirror::ByteView body) override {
    std::string text(body.begin(), body.end());
    // Linux limits a thread name to 16 bytes with its final null, so this buffer always fits.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      // Recorded before the faults below, so a request that throws or returns nothing is logged
      // too. The lock ends with the block and isn't held while the exception passes.
      std::lock_guard lock(log_->mu);
      log_->seen.push_back({std::string(op), text, name});
    }
    if (text == "boom") throw std::runtime_error("boom");
    if (text == "none") return std::nullopt;
    return to_bytes(op);
  }
  void close() override {
    std::lock_guard lock(log_->mu);
    log_->closed = true;
  }

 private:
  std::shared_ptr<Log> log_;
};

struct Rig {
  // Over the fake handler, or over the endpoint given.
  explicit Rig(std::shared_ptr<Endpoint> given = nullptr)
      : endpoint(given ? std::move(given) : mirror::start_endpoint(std::make_unique<FakeHandler>(log))),
        secret(mirror::storage_connection(*endpoint)["secret"]) {}

  // The order of these three members matters. They are initialised as declared, not as listed in
  // the constructor: log has to exist before the fake handler takes a copy of it, and endpoint
  // before its secret is read. With a given endpoint the log stays empty.
  std::shared_ptr<FakeHandler::Log> log = std::make_shared<FakeHandler::Log>();
  std::shared_ptr<Endpoint> endpoint;
  std::string secret;

  // Some tests have already stopped the endpoint themselves, so stop_endpoint has to accept a
  // second call.
  ~Rig() { mirror::stop_endpoint(*endpoint); }

  SchemeRequest request(std::string method, std::string path, std::string body = {}) {
    SchemeRequest r;
    r.method = std::move(method);
    r.uri = "qvsql://localhost" + path;
    // Splits off the path and the query as separate fields. Tests that need a strange path
    // overwrite r.path afterwards, so the uri then no longer matches it.
    shell::split_uri(r.uri, r.host, r.path, r.query);
    r.headers.add("Origin", AppContext::kOrigin);
    r.headers.add("X-Qv-Secret", secret);
    r.body = to_bytes(body);
    r.from_main_window = true;
    return r;
  }

  std::future<SchemeResponse> send_async(SchemeRequest r) {
    // A promise can only be moved, so it is shared to keep the callback copyable, and it lives
    // until the answer arrives from another thread. The callback has to run exactly once: a second
    // set_value would throw, and without a first one the future never becomes ready.
    auto promise = std::make_shared<std::promise<SchemeResponse>>();
    auto future = promise->get_future();
    mirror::handle_request(endpoint, std::move(r), [promise](SchemeResponse resp) { promise->set_value(std::move(resp)); });
    return future;
  }

  SchemeResponse send(SchemeRequest r) {
    auto f = send_async(std::move(r));
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return f.get();
  }

  // Copies under the lock, so the test can go through the entries while the storage thread carries
  // on.
  std::vector<FakeHandler::Seen> seen() {
    std::lock_guard lock(log->mu);
    return log->seen;
  }
};

std::string body_text(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(Endpoint, NotStartedAnswers404WithoutHeaders) {
  SchemeResponse got;
  // got is read right after the call, so with no endpoint the answer has to come before
  // handle_request returns.
  mirror::handle_request(nullptr, SchemeRequest{}, [&](SchemeResponse r) { got = std::move(r); });
  EXPECT_EQ(got.status, 404);
  EXPECT_TRUE(got.body.empty());
  EXPECT_TRUE(got.headers.items().empty());
}

TEST(Endpoint, AcceptedRequestReachesTheHandlerOnItsThread) {
  Rig rig;
  auto r = rig.send(rig.request("POST", "/batch", "payload"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "batch");
  EXPECT_EQ(r.content_type, "application/octet-stream");
  EXPECT_EQ(r.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin"), std::string(AppContext::kOrigin));

  // The query is ignored.
  EXPECT_EQ(body_text(rig.send(rig.request("POST", "/rows?x=1&y=2"))), "rows");
  auto seen = rig.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].op, "batch");
  EXPECT_EQ(seen[0].body, "payload");
  EXPECT_EQ(seen[0].thread, "qv-sql");
  EXPECT_EQ(seen[1].op, "rows");
}

TEST(Endpoint, PreflightNeedsOnlyTheOrigin) {
  Rig rig;
  auto req = rig.request("OPTIONS", "/run");
  // A browser sends a preflight without the custom header's value, so the answer can't depend on
  // the secret. Only the real request that follows carries it.
  req.headers.set("x-qv-secret", "");
  auto r = rig.send(std::move(req));
  EXPECT_EQ(r.status, 204);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin"), std::string(AppContext::kOrigin));
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Headers"), "x-qv-secret, content-type");
  EXPECT_EQ(r.headers.get("Access-Control-Max-Age"), "600");
  EXPECT_EQ(r.headers.get("Cache-Control"), "no-store");
  EXPECT_TRUE(rig.seen().empty());
}

TEST(Endpoint, RefusedRequestsNeverReachTheHandler) {
  Rig rig;
  struct Case {
    const char* name;
    std::function<void(SchemeRequest&)> change;
    bool allow_origin;  // whether the 404 still names the origin
  };
  std::string wrong = rig.secret;
  // Picks a replacement that differs from the character there, so the secret is sure to change
  // whatever its random value.
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  std::string upper = rig.secret;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"no origin", [](SchemeRequest& r) { r.headers = {}; }, false},
      {"other origin", [](SchemeRequest& r) { r.headers.set("Origin", "https://evil.example"); }, false},
      {"origin with slash", [](SchemeRequest& r) { r.headers.set("Origin", "norvane://localhost/"); }, false},
      {"origin other case", [](SchemeRequest& r) { r.headers.set("Origin", "NORVANE://localhost"); }, false},
      {"origin not header text",
       [](SchemeRequest& r) { r.headers.set("Origin", std::string(AppContext::kOrigin) + "\x01"); }, false},
      {"OPTIONS from another origin",
       [](SchemeRequest& r) {
         r.method = "OPTIONS";
         r.headers.set("Origin", "null");
       },
       false},
      {"PUT", [](SchemeRequest& r) { r.method = "PUT"; }, true},
      {"GET", [](SchemeRequest& r) { r.method = "GET"; }, true},
      {"no secret",
       [](SchemeRequest& r) {
         // Builds new headers with the origin alone, so the secret is absent here, where the next
         // case sends it empty.
         Headers h;
         h.add("Origin", AppContext::kOrigin);
         r.headers = h;
       },
       true},
      {"empty secret", [](SchemeRequest& r) { r.headers.set("x-qv-secret", ""); }, true},
      {"secret prefix", [&](SchemeRequest& r) { r.headers.set("x-qv-secret", rig.secret.substr(0, 63)); }, true},
      {"secret one char changed", [&](SchemeRequest& r) { r.headers.set("x-qv-secret", wrong); }, true},
      {"secret upper case", [&](SchemeRequest& r) { r.headers.set("x-qv-secret", upper); }, true},
      {"secret too long", [&](SchemeRequest& r) { r.headers.set("x-qv-secret", rig.secret + "0"); }, true},
      {"bare slash", [](SchemeRequest& r) { r.path = "/"; }, true},
      {"empty path", [](SchemeRequest& r) { r.path = ""; }, true},
      {"other letter case", [](SchemeRequest& r) { r.path = "/Rows"; }, true},
      {"second segment", [](SchemeRequest& r) { r.path = "/rows/x"; }, true},
      {"trailing slash", [](SchemeRequest& r) { r.path = "/rows/"; }, true},
      {"double slash", [](SchemeRequest& r) { r.path = "//rows"; }, true},
      {"percent-encoded", [](SchemeRequest& r) { r.path = "/r%6Fws"; }, true},
      {"unknown operation", [](SchemeRequest& r) { r.path = "/close"; }, true},
  };
  // Every case starts from a POST to /rows that would be accepted. All refusals look alike, a 404
  // with no body, so the answer doesn't tell which check failed; only a matching origin is named
  // in the headers.
  for (const auto& c : cases) {
    auto req = rig.request("POST", "/rows", "x");
    c.change(req);
    auto r = rig.send(std::move(req));
    EXPECT_EQ(r.status, 404) << c.name;
    EXPECT_TRUE(r.body.empty()) << c.name;
    EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin").has_value(), c.allow_origin) << c.name;
  }
  EXPECT_TRUE(rig.seen().empty());
}

TEST(Endpoint, RequestsRunOneAtATimeInOrder) {
  Rig rig;
  std::vector<std::future<SchemeResponse>> pending;
  // All 200 are sent before any answer is awaited, so they pile up in the queue. Each body carries
  // its number, which makes a swapped or lost request visible in the log.
  for (int i = 0; i < 200; ++i) pending.push_back(rig.send_async(rig.request("POST", "/run", std::to_string(i))));
  for (auto& f : pending) ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto seen = rig.seen();
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i].body, std::to_string(i));
}

TEST(Endpoint, AfterLargeBodiesTheLoopServesAndStopsAsBefore) {
  // Past a megabyte of traffic the thread hands freed memory back once the
  // queue has been quiet; requests that come meanwhile, and the stop, are not held.
  for (bool stop_while_quiet : {false, true}) {
    Rig rig;
    // The body is 3 << 20 = 3145728 bytes, well past the megabyte mark. A new Rig for each pass
    // gives it a thread that has seen no traffic before.
    auto big = rig.send(rig.request("POST", "/batch", std::string(size_t{3} << 20, 'x')));
    EXPECT_EQ(body_text(big), "batch");
    if (stop_while_quiet) {
      // Stops right after the large answer. closed is read with no further waiting, so
      // stop_endpoint may return only once the handler has been closed.
      mirror::stop_endpoint(*rig.endpoint);
      EXPECT_TRUE(rig.log->closed);
      continue;
    }
    EXPECT_EQ(body_text(rig.send(rig.request("POST", "/rows", "after"))), "rows");
    auto seen = rig.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].body, "after");
  }
}

TEST(Endpoint, FaultsAnswerInternalErrorAndTheLoopGoesOn) {
  Rig rig;
  for (const char* body : {"boom", "none"}) {
    auto r = rig.send(rig.request("POST", "/run", body));
    // The fault travels inside the reply, so the HTTP status stays 200. The text of the exception,
    // "boom", isn't passed on; the page sees only the general message.
    EXPECT_EQ(r.status, 200);
    auto reply = mirror::read_reply(r.body);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error.message, "internal error");
    EXPECT_EQ(reply.error.code, 1);
    EXPECT_EQ(reply.error.index, -1);
  }
  EXPECT_EQ(body_text(rig.send(rig.request("POST", "/run", "ok"))), "run");
}

TEST(Endpoint, StoppedStorageAnswersStorageStopped) {
  Rig rig;
  mirror::stop_endpoint(*rig.endpoint);
  EXPECT_TRUE(rig.log->closed);
  // A stopped endpoint still checks requests and answers a good one itself, so the caller gets a
  // storage error rather than a 404 or a wait without end.
  auto r = rig.send(rig.request("POST", "/run", "x"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin"), std::string(AppContext::kOrigin));
  auto reply = mirror::read_reply(r.body);
  EXPECT_EQ(reply.error.message, "storage stopped");
  EXPECT_EQ(reply.error.code, 1);
  EXPECT_EQ(reply.error.index, -1);
}

TEST(Endpoint, StorageConnection) {
  Rig a, b;
  auto conn = mirror::storage_connection(*a.endpoint);
  EXPECT_EQ(conn.dump(), std::string(R"({"url":"qvsql://localhost","secret":")") + a.secret +
                             R"(","transport":"body","mode":"direct"})");
  // 64 lower-case hex digits, which is 32 bytes. The secret stays the same for as long as the
  // endpoint lives, and two endpoints never share one.
  EXPECT_TRUE(std::regex_match(a.secret, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(mirror::storage_connection(*a.endpoint)["secret"], a.secret);
  EXPECT_NE(a.secret, b.secret);
}

TEST(Endpoint, RecorderSeesAnsweredOperations) {
  std::mutex mu;
  // Counts repeats but ignores the order in which operations were recorded.
  std::multiset<std::string> ops;
  mirror::set_storage_op_recorder([&](std::string_view op) {
    std::lock_guard lock(mu);
    ops.emplace(op);
  });
  {
    Rig rig;
    rig.send(rig.request("POST", "/open"));
    rig.send(rig.request("POST", "/rows"));
    // A fault still counts as answered, which is why "rows" is expected twice.
    rig.send(rig.request("POST", "/rows", "boom"));
    rig.send(rig.request("POST", "/nope"));  // refused: never answered by the thread
  }
  // The recorder outlives any one endpoint and refers to the local mu and ops, so it has to be
  // removed before they go. Rig's scope has ended by now, so its endpoint is stopped and no
  // operation is still running.
  mirror::set_storage_op_recorder(nullptr);
  std::lock_guard lock(mu);
  EXPECT_EQ(ops, (std::multiset<std::string>{"open", "rows", "rows"}));
}

// The real handler behind the endpoint: the second request sees the first.
TEST(Endpoint, BackToBackRequestsOnTheDatabase) {
  // Declared before the Rig and so destroyed after it: the endpoint stops using the database
  // before its folder object goes away.
  TempDir tmp;
  Rig rig(mirror::start_endpoint(tmp.path() / "data"));

  auto opened = rig.send(rig.request("POST", "/open"));
  auto open = mirror::read_reply(opened.body);
  ASSERT_TRUE(open.ok);
  // The open has to be finished first, because the bodies of the later requests carry its session.
  std::string session = mirror::read_open_reply(open.payload)->session;
  auto post = [&](const char* op, const Bytes& body) {
    auto req = rig.request("POST", std::string("/") + op);
    req.body = body;
    return rig.send_async(std::move(req));
  };
  // None of the three waits for the one before. They succeed only because the queue keeps their
  // order: the insert needs the table and the query needs the row.
  auto create = post("run", mirror::statement_request(session, script("CREATE TABLE t (a)")));
  auto insert = post("run", mirror::statement_request(session, prepared("INSERT INTO t VALUES (?)", {std::int64_t{42}})));
  auto query = post("rows", mirror::statement_request(session, prepared("SELECT a FROM t")));
  auto created = mirror::read_reply(create.get().body);
  EXPECT_TRUE(created.ok) << created.error.message;
  EXPECT_TRUE(mirror::read_reply(insert.get().body).ok);
  auto body = query.get().body;
  auto rows = mirror::read_rows_reply(mirror::read_reply(body).payload);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rows.size(), 1u);
  EXPECT_EQ(rows->rows[0][0], SqlValue{std::int64_t{42}});
}

}  // namespace
