/*
 * Answers the page's storage requests by passing accepted ones to a single worker thread.
 * handle_request checks origin, method, secret and operation name in that order, then queues the
 * body with a callback that turns reply bytes into a response. storage_worker_loop takes requests
 * in arrival order, runs the handler and calls that callback on its own thread. Both sides hold
 * the RequestQueue through a shared_ptr, since the thread is detached. stop_endpoint closes the
 * queue, which still lets queued requests finish, and waits until the handler is destroyed.
 */
#include "mirror/endpoint.h"

#include <malloc.h>
#include <pthread.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "app_context.h"
#include "mirror/reply_pool.h"
#include "native_sql/store.h"
#include "shell/request_trace.h"

namespace norvane::mirror {

namespace {

using shell::SchemeRequest;
using shell::SchemeResponder;
using shell::SchemeResponse;

constexpr std::string_view kUrl = "qvsql://localhost";

struct StorageRequest {
  std::string op;
  Bytes body;
  std::function<void(Bytes)> respond;
};

// Unbounded, many senders, one receiver.
class RequestQueue {
 public:
  // False once the sending side is closed or the receiver is gone; the
  // request is then left untouched.
  bool send(StorageRequest& request) {
    {
      std::lock_guard lock(mu_);
      if (closed_ || receiver_gone_) return false;
      // The move comes after the closed check, so a refused request still holds its body and
      // callback.
      items_.push_back(std::move(request));
    }
    ready_.notify_one();
    return true;
  }

  // The next request; nothing once the sending side is closed and drained.
  std::optional<StorageRequest> receive() {
    std::unique_lock lock(mu_);
    // The predicate covers spurious wake-ups and requests that arrived before the wait began.
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    // Items win over the close: with two requests queued at close(), two more calls return them
    // and the third returns nothing.
    if (items_.empty()) return std::nullopt;
    StorageRequest r = std::move(items_.front());
    items_.pop_front();
    return r;
  }

  // Whether a request or the close arrives within `wait`.
  bool wait_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    return ready_.wait_for(lock, wait, [&] { return !items_.empty() || closed_; });
  }

  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  void receiver_done() {
    {
      std::lock_guard lock(mu_);
      receiver_gone_ = true;
    }
    // A separate condition from ready_, so the receiver's notify_one wake-up cannot go to a thread
    // waiting for its end.
    gone_.notify_all();
  }

  void wait_receiver_done() {
    std::unique_lock lock(mu_);
    gone_.wait(lock, [&] { return receiver_gone_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_, gone_;
  std::deque<StorageRequest> items_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

std::mutex g_recorder_mu;
std::shared_ptr<const StorageOpRecorder> g_recorder;

// Copies the pointer under the lock, so a recorder in use stays alive when set_storage_op_recorder
// replaces it.
std::shared_ptr<const StorageOpRecorder> current_recorder() {
  std::lock_guard lock(g_recorder_mu);
  return g_recorder;
}

[[noreturn]] void fatal(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::exit(1);
}

Bytes internal_error() { return error_reply(StoreError{"internal error", 1, -1}); }

// Bodies and replies of this many bytes since the heap was last trimmed make
// the next quiet moment of this long trim it.
constexpr size_t kTrimAfterBytes = size_t{1} << 20;
constexpr std::chrono::milliseconds kTrimWhenQuiet{2000};

// Runs until the queue is closed and drained. A handler that throws and one that returns nothing
// both give the "internal error" reply, so one bad request does not end the thread.
void storage_worker_loop(std::unique_ptr<StorageHandler> handler, std::shared_ptr<RequestQueue> queue) {
  pthread_setname_np(pthread_self(), "qv-sql");
  size_t untrimmed = 0;
  while (auto request = queue->receive()) {
    set_reply_pool_open(true);
    if (shell::request_trace_on()) shell::request_mark("picked " + request->op);
    std::optional<Bytes> reply;
    try {
      reply = handler->handle(request->op, request->body);
    } catch (...) {
      reply.reset();
    }
    if (!reply) reply = internal_error();
    if (shell::request_trace_on()) shell::request_mark("handled " + request->op);
    // Both sizes are read here because the next step moves the reply away.
    untrimmed += request->body.size() + reply->size();
    try {
      request->respond(std::move(*reply));
    } catch (...) {
      // The web engine's request is gone; nothing is left to answer.
    }
    // Frees the body and the callback's captures before the quiet wait; otherwise they would still
    // occupy the heap during the trim.
    request.reset();
    // Large bodies and replies (a document's snapshot, a batch of writes)
    // leave freed space in the allocator's arenas, which it keeps; once the
    // engine has taken the replies and no request came for a while, it is
    // handed back to the system.
    if (untrimmed >= kTrimAfterBytes && !queue->wait_for(kTrimWhenQuiet)) {
      // The pool is emptied before the trim so that its buffers are part of the memory handed
      // back.
      set_reply_pool_open(false);
      malloc_trim(0);
      untrimmed = 0;
    }
  }
  try {
    handler->close();
  } catch (...) {
  }
  // The handler is destroyed before receiver_done(), so stop_endpoint returns only after its
  // resources are released.
  handler.reset();
  queue->receiver_done();
}

// Accepts tab and printable ASCII; DEL and bytes from 0x80 are refused, and empty text passes.
bool header_text(std::string_view s) {
  for (unsigned char c : s)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

bool secret_matches(const std::optional<std::string>& given, const std::string& secret) {
  // The comparison takes one length for both buffers, so unequal sizes must be turned away first.
  if (!given || given->size() != secret.size()) return false;
  // Visits every byte; never stops at the first difference.
  return sodium_memcmp(given->data(), secret.data(), secret.size()) == 0;
}

}  // namespace

class Endpoint {
 public:
  std::string secret;
  std::vector<std::string> ops;
  std::shared_ptr<RequestQueue> queue;
};

SchemeResponse storage_response(int status, std::optional<std::string_view> origin, Bytes body) {
  SchemeResponse r = SchemeResponse::bytes(status, "application/octet-stream", std::move(body));
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("Content-Type", "application/octet-stream");
  // Without this header a browser withholds the response from a page of another origin.
  if (origin) r.headers.set("Access-Control-Allow-Origin", *origin);
  return r;
}

SchemeResponse preflight_response(std::string_view origin) {
  SchemeResponse r = storage_response(204, origin, {});
  r.headers.set("Access-Control-Allow-Methods", "POST");
  r.headers.set("Access-Control-Allow-Headers", "x-qv-secret, content-type");
  r.headers.set("Access-Control-Max-Age", "600");
  return r;
}

std::shared_ptr<Endpoint> start_endpoint(const std::filesystem::path& data_dir) {
  return start_endpoint(std::make_unique<native_sql::NativeStore>(data_dir));
}

std::shared_ptr<Endpoint> start_endpoint(std::unique_ptr<StorageHandler> handler) {
  auto secret = native_sql::random_hex(32);
  if (!secret) fatal("the OS has no random numbers");
  auto endpoint = std::make_shared<Endpoint>();
  endpoint->secret = std::move(*secret);
  // The names are copied while the handler is still here; it moves to the thread below and is not
  // touched from this side again.
  endpoint->ops = handler->ops();
  endpoint->queue = std::make_shared<RequestQueue>();
  try {
    // The thread gets its own reference to the queue, so the queue outlives the Endpoint if that
    // is dropped first.
    std::thread(storage_worker_loop, std::move(handler), endpoint->queue).detach();
  } catch (const std::system_error&) {
    fatal("the SQL thread did not start");
  }
  return endpoint;
}

// Must not be called on the storage thread, which would then wait for its own end. A second call
// returns at once, since both flags stay set.
void stop_endpoint(Endpoint& endpoint) {
  endpoint.queue->close();
  endpoint.queue->wait_receiver_done();
}

// An empty function clears the recorder. Requests already queued keep the one they captured.
void set_storage_op_recorder(StorageOpRecorder recorder) {
  std::lock_guard lock(g_recorder_mu);
  g_recorder = recorder ? std::make_shared<const StorageOpRecorder>(std::move(recorder)) : nullptr;
}

void handle_request(const std::shared_ptr<Endpoint>& endpoint, SchemeRequest request,
                    SchemeResponder respond) {
  if (!endpoint) {
    SchemeResponse r;
    r.status = 404;
    respond(std::move(r));
    return;
  }

  constexpr std::string_view origin = AppContext::kOrigin;
  auto given_origin = request.headers.get("Origin");
  if (!given_origin || !header_text(*given_origin) || *given_origin != origin) {
    respond(storage_response(404, std::nullopt, {}));
    return;
  }
  // Preflights are answered before the secret check because browsers send them without the custom
  // header's value.
  if (request.method == "OPTIONS") {
    respond(preflight_response(origin));
    return;
  }
  if (request.method != "POST" || !secret_matches(request.headers.get("x-qv-secret"), endpoint->secret)) {
    respond(storage_response(404, origin, {}));
    return;
  }

  std::string_view path = request.path;
  // Removes one slash only: "/run" is looked up as "run", "//run" as "/run".
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  auto op = std::find(endpoint->ops.begin(), endpoint->ops.end(), path);
  if (path.empty() || op == endpoint->ops.end()) {
    respond(storage_response(404, origin, {}));
    return;
  }

  StorageRequest queued;
  queued.op = *op;
  queued.body = std::move(request.body);
  auto recorder = current_recorder();
  // Captures a copy of `respond`, leaving the original usable if the queue refuses the request.
  // The name is copied only when a recorder will need it.
  queued.respond = [respond, recorder, op = recorder ? *op : std::string()](Bytes reply) {
    if (recorder) (*recorder)(op);
    // Handler errors also travel with status 200; the first byte of the body tells success from
    // failure.
    SchemeResponse r = storage_response(200, AppContext::kOrigin, std::move(reply));
    // Offers the reply's memory back to the pool that large replies are written from.
    r.recycle = give_back_reply_buffer;
    respond(std::move(r));
  };
  if (shell::request_trace_on()) shell::request_mark("queue " + queued.op);
  if (!endpoint->queue->send(queued))
    respond(storage_response(200, origin, error_reply(StoreError{"storage stopped", 1, -1})));
}

nlohmann::ordered_json storage_connection(const Endpoint& endpoint) {
  nlohmann::ordered_json j;
  j["url"] = kUrl;
  j["secret"] = endpoint.secret;
  j["transport"] = "body";
  j["mode"] = "direct";
  return j;
}

}  // namespace norvane::mirror
