// The command bridge between the page and the shell.
//
// Transport: the page POSTs to nvipc://localhost/<command> (the page's
// origin is norvane://localhost, so this is a CORS request). The body is a
// JSON object of arguments (content-type application/json) or raw bytes
// (any other content type, with headers such as x-file-name). Every request
// carries the per-run key in "x-nv-key"; the key reaches the page through a
// user script injected only into top-level documents of the application's
// own origin. Replies: 200 with a JSON body, or 200 with
// application/octet-stream for raw bytes; 400 with the error text as
// text/plain; 403 "forbidden" when the request is not the application's own.
// Framework operations use the names "fw:event.listen" and the like.
//
// Channels and events go the other way: the shell calls
// window.__NORVANE_RX__(channelId, message) in the page, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app_context.h"
#include "commands.h"
#include "shell/scheme.h"

namespace norvane::shell {

// Window operations of the framework, carried out by the GTK layer.
using WindowOpHandler = std::function<CommandReply(FrameworkOp op, const json& args)>;
// Sends one message on a channel; false when it could not be sent.
using ChannelSender = std::function<bool(std::uint64_t channel, const json& message)>;

class EventHub {
 public:
  explicit EventHub(ChannelSender sender) : sender_(std::move(sender)) {}
  std::uint64_t listen(const std::string& event, std::uint64_t channel);
  void unlisten(const std::string& event, std::uint64_t event_id);
  // Sends {event, id, payload} to every listener of `event`. False when the
  // page could not be reached.
  bool emit(const std::string& event, const json& payload);
  std::size_t listener_count(const std::string& event) const;
  // Forgets every listener: a new page starts its channel ids afresh, so the
  // old page's listeners must not reach its channels.
  void clear();

 private:
  ChannelSender sender_;
  mutable std::mutex mu_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::map<std::uint64_t, std::uint64_t>> listeners_;  // event -> id -> channel
};

class Bridge {
 public:
  Bridge(std::string key, CommandHost& host, EventHub& events, WindowOpHandler window_ops);

  // 32 random bytes as 64 lowercase hex characters.
  static std::string make_key();

  void handle(SchemeRequest request, SchemeResponder respond);

  // The user script that hands the key to the application's own page.
  std::string init_script() const;
  const std::string& key() const { return key_; }

 private:
  CommandReply framework(const std::string& name, const json& args);
  bool authorised(const SchemeRequest& request) const;

  std::string key_;
  CommandHost& host_;
  EventHub& events_;
  WindowOpHandler window_ops_;
};

// Compares two strings in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace norvane::shell
