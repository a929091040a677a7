// Keeps the program to one running instance through the D-Bus session bus.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace norvane::shell {

using SecondInstanceCallback =
    std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

enum class InstanceRole {
  Primary,    // this process owns the name and serves the callback
  Secondary,  // another instance was told; this process should exit 0
  Unguarded,  // no usable session bus: run without the guard
};

// Claims the well-known name derived from `identifier`. As the primary
// instance, serves "org.SingleInstance.DBus.ExecuteCallback" and calls
// `callback` on the main thread for each call. As a secondary one, calls that
// method on the primary with `argv` and the working directory.
// With `hand_over` false a secondary instance tells the primary nothing (the
// self-test, which must not run beside another instance).
InstanceRole claim_single_instance(const std::string& identifier, const std::vector<std::string>& argv,
                                   SecondInstanceCallback callback, bool hand_over = true);

// Gives up the name this process claimed as the primary instance, waiting for
// the bus's reply, so that a program started next can claim it. True when the
// name was released (false when this process holds none).
bool release_single_instance();

// The bus name and object path for `identifier`.
std::string single_instance_name(const std::string& identifier);
std::string single_instance_path(const std::string& identifier);

}  // namespace norvane::shell
