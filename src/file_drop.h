// Files dropped on the window, kept so the page can read them by id.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace norvane {

struct DropState {
  std::mutex mu;
  std::uint64_t counter = 0;
  std::map<std::string, std::string> entries;  // id -> path
};

}  // namespace norvane
