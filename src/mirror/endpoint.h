// The storage endpoint: the "qvsql" scheme through which the page's database
// worker reaches the native database handler. Requests are checked on the
// main thread and executed one at a time, in order, on the thread "qv-sql".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mirror/handler.h"
#include "shell/scheme.h"

namespace norvane::mirror {

// The endpoint's handle, registered as managed state by the setup hook.
class Endpoint;

// Starts the endpoint for the data folder `data_dir` (the storage thread and
// its secret). Its two failures end the process with their messages.
std::shared_ptr<Endpoint> start_endpoint(const std::filesystem::path& data_dir);

// The same over any handler (tests and benchmarks use their own).
std::shared_ptr<Endpoint> start_endpoint(std::unique_ptr<StorageHandler> handler);

// Answers one "qvsql" request. `endpoint` is null until the setup hook has
// started it.
void handle_request(const std::shared_ptr<Endpoint>& endpoint, shell::SchemeRequest request,
                    shell::SchemeResponder respond);

// {url, secret, transport, mode}, in that key order.
nlohmann::ordered_json storage_connection(const Endpoint& endpoint);

// Lets the storage thread finish the requests already queued, close its
// handler and end; waits for that. Later requests are answered "storage
// stopped". The running program never calls it: its thread ends with the
// process.
void stop_endpoint(Endpoint& endpoint);

// A process-wide record of answered operations, kept by the storage self-
// test. Set it before the endpoint starts; every answered request then
// calls it with the operation's name, on the storage thread.
using StorageOpRecorder = std::function<void(std::string_view op)>;
void set_storage_op_recorder(StorageOpRecorder recorder);

}  // namespace norvane::mirror
