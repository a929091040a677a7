/*
 * Carries calls from the page to native code and events back to it. The script from init_script
 * gives the page a key and an endpoint; Bridge::handle checks that key on each POST, takes the
 * command name from the path, and passes names starting with "fw:" to framework and the others to
 * invoke_handler. Listen operations register a channel in EventHub, whose emit later sends to it
 * through sender_. The hub guards its listener table with a mutex.
 */
#include "shell/bridge.h"

#include <sodium.h>

namespace norvane::shell {

namespace {

// Error replies need these headers too: without the allowed origin the page's fetch fails and
// can't read the status or text.
void cors(SchemeResponse& r) {
  r.headers.set("Access-Control-Allow-Origin", AppContext::kOrigin);
  r.headers.set("Vary", "Origin");
}

SchemeResponse to_response(const CommandReply& reply) {
  SchemeResponse r;
  switch (reply.kind) {
    case CommandReply::Kind::Json: {
      // The replace handler swaps invalid UTF-8 for U+FFFD, where the default one would throw.
      std::string text = reply.value.dump(-1, ' ', false, json::error_handler_t::replace);
      r = SchemeResponse::bytes(200, "application/json",
                                std::vector<std::uint8_t>(text.begin(), text.end()));
      break;
    }
    case CommandReply::Kind::Bytes:
      r = SchemeResponse::bytes(200, "application/octet-stream", reply.bytes);
      break;
    case CommandReply::Kind::Error:
      r = SchemeResponse::text(400, reply.error);
      break;
  }
  cors(r);
  return r;
}

std::optional<std::uint64_t> channel_id(const json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.rfind(kChannelPrefix, 0) != 0) return std::nullopt;
  std::string digits = s.substr(kChannelPrefix.size());
  // With at most 15 digits stoull can't overflow, and the id stays below 2^53, where JavaScript
  // numbers are exact. Signs and spaces are refused.
  if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(digits);
}

}  // namespace

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences gather in diff with no early exit, so the time taken doesn't show how many leading
  // characters match.
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::uint64_t EventHub::listen(const std::string& event, std::uint64_t channel) {
  std::lock_guard lock(mu_);
  std::uint64_t id = next_id_++;
  listeners_[event][id] = channel;
  return id;
}

void EventHub::unlisten(const std::string& event, std::uint64_t event_id) {
  std::lock_guard lock(mu_);
  auto it = listeners_.find(event);
  if (it != listeners_.end()) it->second.erase(event_id);
}

void EventHub::clear() {
  std::lock_guard lock(mu_);
  // next_id_ keeps counting, so a late unlisten with an id from before the clear can't remove a
  // newer listener.
  listeners_.clear();
}

std::size_t EventHub::listener_count(const std::string& event) const {
  std::lock_guard lock(mu_);
  auto it = listeners_.find(event);
  return it == listeners_.end() ? 0 : it->second.size();
}

bool EventHub::emit(const std::string& event, const json& payload) {
  // Targets are copied so that sending runs without the lock and sender_ may call back into the
  // hub. A listener removed meanwhile can still get this event.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> targets;
  {
    std::lock_guard lock(mu_);
    auto it = listeners_.find(event);
    if (it != listeners_.end())
      for (const auto& [id, ch] : it->second) targets.emplace_back(id, ch);
  }
  bool ok = true;
  for (const auto& [id, ch] : targets) {
    json message = {{"event", event}, {"id", id}, {"payload", payload}};
    // sender_ stands left of && so that a failed send doesn't skip the remaining listeners, though
    // the result stays false.
    ok = sender_(ch, message) && ok;
  }
  if (targets.empty()) {
    // Nobody listens: the page is still reachable only if a no-op send works.
    ok = sender_(0, nullptr);
  }
  return ok;
}

Bridge::Bridge(std::string key, CommandHost& host, EventHub& events, WindowOpHandler window_ops)
    : key_(std::move(key)), host_(host), events_(events), window_ops_(std::move(window_ops)) {}

std::string Bridge::make_key() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: byte 167 becomes "a7", so 32 bytes give 64 characters.
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

std::string Bridge::init_script() const {
  // The key goes unescaped into a JavaScript string literal, so it must hold no quotes,
  // backslashes or line breaks; the hex from make_key fits. Messages that arrive before the page
  // calls receive wait in queue and are then delivered in order.
  return std::string(R"JS((function () {
  var queue = [];
  var handler = null;
  var ipc = Object.freeze({
    key: ")JS") + key_ + R"JS(",
    endpoint: "nvipc://localhost/",
    receive: function (fn) {
      handler = fn;
      var pending = queue.splice(0, queue.length);
      for (var i = 0; i < pending.length; i++) fn(pending[i][0], pending[i][1]);
    }
  });
  Object.defineProperty(window, "__NORVANE_IPC__", { value: ipc, writable: false, configurable: false });
  Object.defineProperty(window, "__NORVANE_RX__", {
    value: function (id, message) { if (handler) handler(id, message); else queue.push([id, message]); },
    writable: false, configurable: false
  });
})();)JS";
}

bool Bridge::authorised(const SchemeRequest& request) const {
  if (!request.from_main_window) return false;
  auto origin = request.headers.get("origin");
  if (!origin || *origin != AppContext::kOrigin) return false;
  auto key = request.headers.get("x-nv-key");
  return key && constant_time_equal(*key, key_);
}

CommandReply Bridge::framework(const std::string& name, const json& args) {
  const Permission* perm = AppContext::find_permission(name);
  if (!perm) return CommandReply::fail("The operation " + name + " is not allowed");
  // Leaving the label out is accepted; only a label naming another window is refused.
  if (args.contains("label") && args["label"] != AppContext::kMainWindow)
    return CommandReply::fail("The operation " + name + " is only allowed for the window main");
  switch (perm->op) {
    case FrameworkOp::Listen: {
      auto ch = args.contains("handler") ? channel_id(args["handler"]) : std::nullopt;
      if (!args.contains("event") || !args["event"].is_string() || !ch)
        return CommandReply::fail("The operation event.listen needs an event name and a handler");
      // The reply is the listener id, which the page must send back as eventId, with the same
      // event name, to unlisten.
      return CommandReply::ok(events_.listen(args["event"].get<std::string>(), *ch));
    }
    case FrameworkOp::Unlisten: {
      if (!args.contains("event") || !args["event"].is_string() || !args.contains("eventId") ||
          !args["eventId"].is_number_unsigned())
        return CommandReply::fail("The operation event.unlisten needs an event name and an id");
      events_.unlisten(args["event"].get<std::string>(), args["eventId"].get<std::uint64_t>());
      return CommandReply::ok(nullptr);
    }
    default:
      return window_ops_(perm->op, args);
  }
}

void Bridge::handle(SchemeRequest request, SchemeResponder respond) {
  // Preflight is answered before the key check because browsers send it without the x-nv-key
  // value, so authorised would refuse it.
  if (request.method == "OPTIONS") {
    SchemeResponse r;
    r.status = 204;
    r.content_type = "text/plain";
    cors(r);
    r.headers.set("Access-Control-Allow-Methods", "POST");
    r.headers.set("Access-Control-Allow-Headers", "content-type, x-nv-key, x-file-name");
    r.headers.set("Access-Control-Max-Age", "600");
    respond(std::move(r));
    return;
  }
  if (request.method != "POST" || !authorised(request)) {
    auto r = SchemeResponse::text(403, "forbidden");
    cors(r);
    respond(std::move(r));
    return;
  }
  std::string_view path = request.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Decoding lets the page escape the name: "/fw%3Aevent.listen" becomes "fw:event.listen", and
  // framework then receives "event.listen".
  std::string name = percent_decode(path).value_or(std::string(path));

  auto content_type = request.headers.get("content-type").value_or("");
  // A prefix test, so "application/json; charset=utf-8" counts as JSON too.
  bool is_json = content_type.rfind("application/json", 0) == 0;
  std::optional<json> args;
  if (is_json) {
    // With exceptions turned off, bad input gives a discarded value. An empty body sent as JSON
    // also ends up there and gets the error reply.
    args = json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (args->is_discarded()) {
      respond(to_response(CommandReply::fail("Command " + name + " received arguments that are not valid JSON")));
      return;
    }
  }

  if (name.rfind("fw:", 0) == 0) {
    respond(to_response(framework(name.substr(3), args.value_or(json::object()))));
    return;
  }

  CommandRequest cmd;
  cmd.name = name;
  cmd.headers = std::move(request.headers);
  if (is_json)
    cmd.args = std::move(args);
  else
    cmd.raw = std::move(request.body);
  // Shared because both the callback and the fallback below need the responder, and the callback
  // may run after this method has returned. The fallback relies on invoke_handler not having
  // replied when it returns false.
  auto shared = std::make_shared<SchemeResponder>(std::move(respond));
  bool handled = invoke_handler(host_, std::move(cmd), [shared](CommandReply reply) {
    (*shared)(to_response(reply));
  });
  if (!handled) (*shared)(to_response(CommandReply::fail("Command " + name + " not found")));
}

}  // namespace norvane::shell
