// The command bridge's dispatcher: the application commands, their
// arguments, and how each is run (on the main thread or the task runtime).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/scheme.h"
#include "shell/state.h"

namespace norvane {

// Objects keep their key order, so replies read as they were written.
using json = nlohmann::ordered_json;

// A reply: a JSON value, raw bytes, or an error text for the user.
struct CommandReply {
  enum class Kind { Json, Bytes, Error } kind = Kind::Json;
  json value;
  std::vector<std::uint8_t> bytes;
  std::string error;

  static CommandReply ok(json v) { return {Kind::Json, std::move(v), {}, {}}; }
  static CommandReply raw(std::vector<std::uint8_t> b) { return {Kind::Bytes, nullptr, std::move(b), {}}; }
  static CommandReply fail(std::string e) { return {Kind::Error, nullptr, {}, std::move(e)}; }
};

// Answers a request once, from any thread.
using CommandResponder = std::function<void(CommandReply)>;

// A channel to a callback in the page. `send` returns false when the message
// could not be delivered; callers ignore that.
struct Channel {
  std::uint64_t id = 0;
  std::function<bool(const json&)> send;
};

struct CommandRequest {
  std::string name;
  std::optional<json> args;                     // a JSON body
  std::optional<std::vector<std::uint8_t>> raw;  // a raw body
  shell::Headers headers;
};

// What commands need of the shell. The GTK application implements it; tests
// supply a fake.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  virtual shell::StateRegistry& state() = 0;
  // Builds a channel for the id the page sent.
  virtual Channel channel(std::uint64_t id) = 0;
  // Runs `task` on the asynchronous task runtime.
  virtual void spawn(std::function<void()> task) = 0;
};

// Channel arguments arrive as this prefix followed by the channel id.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Dispatches one request. Returns false when `name` is not a command (the
// bridge then answers "Command <name> not found"); otherwise the responder is
// called exactly once, now (sync commands and argument errors) or later.
bool invoke_handler(CommandHost& host, CommandRequest request, CommandResponder respond);

// The command names, in table order.
const std::vector<std::string>& command_names();


}  // namespace norvane
