/*
 * Carries a command named by the page to the function that performs it. invoke_handler finds the
 * command's row in table(), take_args checks the request against that row, and the row's body then
 * runs either at once or through host.spawn. Bodies rely on that check: they read strings by name
 * and channels by position without testing them again. The responder is moved along with the call,
 * so either the argument check or the body answers. A new command needs a row whose argument list
 * agrees with what its body reads.
 */
#include "commands.h"

#include <string_view>

#include "desktop.h"
#include "mirror/endpoint.h"
#include "oauth.h"
#include "updates.h"

namespace norvane {

namespace {

// Both kinds arrive as JSON strings. A channel's string must also be kChannelPrefix followed by a
// decimal id.
enum class ArgType { String, Channel };

struct ArgSpec {
  const char* name;
  ArgType type;
};

// Arguments taken from the page, by name.
struct Args {
  json values = json::object();
  std::vector<Channel> channels;  // in the order of the command's channel arguments
  // Filled only for commands with raw_body set.
  std::optional<std::vector<std::uint8_t>> raw;
  shell::Headers headers;

  // Throws when the name is absent, so a body may ask only for names listed in its own row.
  std::string str(const char* name) const { return values.at(name).get<std::string>(); }
};

using Body = std::function<void(CommandHost&, Args&, CommandResponder)>;

struct CommandSpec {
  const char* name;
  // False runs the body inside invoke_handler, so the caller waits for it; true hands it to
  // host.spawn.
  bool async;
  // When set, the request must carry raw bytes, and the args list is not looked at.
  bool raw_body;
  std::vector<ArgSpec> args;
  Body body;
};

// Built once and never changed, so pointers to its rows stay valid for spawned tasks.
const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> specs = {
      {"token_get", false, false, {}, [](CommandHost&, Args&, CommandResponder r) { token_get_command(std::move(r)); }},
      {"token_set", false, false, {{"token", ArgType::String}},
       [](CommandHost&, Args& a, CommandResponder r) { token_set_command(a.str("token"), std::move(r)); }},
      {"token_clear", false, false, {}, [](CommandHost&, Args&, CommandResponder r) { token_clear_command(std::move(r)); }},
      {"ai_key_get", false, false, {}, [](CommandHost&, Args&, CommandResponder r) { ai_key_get_command(std::move(r)); }},
      {"ai_key_set", false, false, {{"key", ArgType::String}},
       [](CommandHost&, Args& a, CommandResponder r) { ai_key_set_command(a.str("key"), std::move(r)); }},
      {"ai_key_clear", false, false, {}, [](CommandHost&, Args&, CommandResponder r) { ai_key_clear_command(std::move(r)); }},
      {"save_file", true, true, {},
       [](CommandHost& h, Args& a, CommandResponder r) {
         // The optional is dereferenced without a test because take_args has already refused a
         // request that has no raw body.
         save_file_command(h, std::move(*a.raw), a.headers, std::move(r));
       }},
      {"close_ready", false, false, {}, [](CommandHost& h, Args&, CommandResponder r) { close_ready_command(h, std::move(r)); }},
      {"update_check", true, false, {}, [](CommandHost& h, Args&, CommandResponder r) { update_check_command(h, std::move(r)); }},
      {"open_external", false, false, {{"url", ArgType::String}},
       [](CommandHost& h, Args& a, CommandResponder r) { open_external_command(h, a.str("url"), std::move(r)); }},
      {"update_install", true, false, {{"onProgress", ArgType::Channel}},
       [](CommandHost& h, Args& a, CommandResponder r) {
         // Index 0 is the command's first channel argument, counted among channels only.
         update_install_command(h, std::move(a.channels.at(0)), std::move(r));
       }},
      {"dropped_file_read", true, false, {{"id", ArgType::String}},
       [](CommandHost& h, Args& a, CommandResponder r) { dropped_file_read_command(h, a.str("id"), std::move(r)); }},
      {"pick_folder", true, false, {}, [](CommandHost& h, Args&, CommandResponder r) { pick_folder_command(h, std::move(r)); }},
      {"picked_file_read", true, false, {{"id", ArgType::String}},
       [](CommandHost& h, Args& a, CommandResponder r) { picked_file_read_command(h, a.str("id"), std::move(r)); }},
      {"storage_connection", false, false, {},
       [](CommandHost& host, Args&, CommandResponder respond) {
         auto endpoint = NV_STATE(host.state(), mirror::Endpoint);
         respond(CommandReply::ok(mirror::storage_connection(*endpoint)));
       }},
      {"oauth_loopback_start", false, false, {{"onResult", ArgType::Channel}},
       [](CommandHost& h, Args& a, CommandResponder r) {
         oauth_loopback_start_command(h, std::move(a.channels.at(0)), std::move(r));
       }},
      {"oauth_loopback_cancel", false, false, {},
       [](CommandHost& h, Args&, CommandResponder r) { oauth_loopback_cancel_command(h, std::move(r)); }},
      {"compositing", false, false, {{"layers", ArgType::String}},
       [](CommandHost& h, Args& a, CommandResponder r) { compositing_command(h, a.str("layers"), std::move(r)); }},
  };
  return specs;
}

const char* type_word(ArgType t) { return t == ArgType::String ? "a string" : "a channel"; }

// Takes the page arguments of `spec` from the request; on failure returns the
// error text and leaves `out` unspecified.
std::optional<std::string> take_args(CommandHost& host, const CommandSpec& spec,
                                     CommandRequest& req, Args& out) {
  // Moved before the raw branch returns, because save_file reads the headers as well as the bytes.
  out.headers = std::move(req.headers);
  if (spec.raw_body) {
    if (!req.raw) return std::string("The file bytes must be sent as a raw body");
    out.raw = std::move(req.raw);
    return std::nullopt;
  }
  // A missing or null body counts as an empty object, so commands without arguments can be called
  // with nothing.
  json body = req.args ? std::move(*req.args) : json::object();
  if (body.is_null()) body = json::object();
  // A command without arguments ignores a body of another type; its argument loop never runs, so
  // nothing is looked up in it.
  if (!body.is_object() && !spec.args.empty())
    return std::string("Command ") + spec.name + " takes its arguments as a JSON object";
  for (const auto& arg : spec.args) {
    auto it = body.find(arg.name);
    // Null counts as missing, but an empty string passes as a value.
    if (it == body.end() || it->is_null())
      return std::string("Command ") + spec.name + " is missing its argument " + arg.name;
    bool ok = it->is_string();
    if (ok && arg.type == ArgType::Channel) {
      const auto& s = it->get_ref<const std::string&>();
      std::string_view sv = s;
      ok = sv.substr(0, kChannelPrefix.size()) == kChannelPrefix;
      if (ok) {
        std::uint64_t id = 0;
        std::string_view digits = sv.substr(kChannelPrefix.size());
        // Fifteen digits allow ids up to 999,999,999,999,999, which cannot overflow 64 bits and
        // which a JavaScript number holds exactly.
        ok = !digits.empty() && digits.size() <= 15;
        for (char c : digits) {
          if (c < '0' || c > '9') { ok = false; break; }
          // Builds the id digit by digit: "42" gives 4, then 4 * 10 + 2 = 42.
          id = id * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // The host is asked for a channel only once the whole id has passed. Appending here keeps
        // the channels in the row's order.
        if (ok) out.channels.push_back(host.channel(id));
      }
    }
    if (!ok)
      return std::string("Command ") + spec.name + ": the argument " + arg.name + " must be " +
             type_word(arg.type);
    // Only arguments listed in the row are copied, so additional names sent by the page are
    // ignored. A channel's text is kept here too.
    out.values[arg.name] = *it;
  }
  return std::nullopt;
}

}  // namespace

// Names come in table order, copied from the table on the first call.
const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& s : table()) n.emplace_back(s.name);
    return n;
  }();
  return names;
}

// False means the name is unknown and respond was not called, which leaves the answer to the
// caller. Bad arguments return true, since the failure has already been sent.
bool invoke_handler(CommandHost& host, CommandRequest request, CommandResponder respond) {
  const CommandSpec* spec = nullptr;
  for (const auto& s : table())
    if (request.name == s.name) spec = &s;
  if (!spec) return false;

  // Shared, so that a spawned task keeps the arguments alive after this function returns.
  auto args = std::make_shared<Args>();
  if (auto err = take_args(host, *spec, request, *args)) {
    respond(CommandReply::fail(*err));
    return true;
  }
  if (!spec->async) {
    spec->body(host, *args, std::move(respond));
    return true;
  }
  // The host is captured by reference and must outlive the task. The lambda is mutable because
  // respond is moved out of it, so it can run only once.
  host.spawn([&host, spec, args, respond = std::move(respond)]() mutable {
    spec->body(host, *args, std::move(respond));
  });
  return true;
}

}  // namespace norvane
