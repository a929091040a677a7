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
InstanceRole claim_single_instance(const std::string& identifier, const std::vector<std::string>& argv,
                                   SecondInstanceCallback callback);

// The bus name and object path for `identifier`.
std::string single_instance_name(const std::string& identifier);
std::string single_instance_path(const std::string& identifier);

}  // namespace norvane::shell
