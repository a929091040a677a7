// The update found by the last check, waiting to be installed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace norvane {

struct Update {
  std::string version;
  std::string notes;
  std::string url;
  std::string signature;
};

struct Pending {
  std::mutex mu;
  std::optional<Update> update;
};

}  // namespace norvane
