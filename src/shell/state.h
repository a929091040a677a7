// Managed state: one value per type, registered once, looked up by type for
// the rest of the run. A lookup of a type that was never registered is a
// programming fault and ends the process naming the type.
#pragma once

#include <any>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace norvane::shell {

class StateRegistry {
 public:
  // Registers `value` under its type. Returns false (and keeps the first
  // value) when the type is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    return values_.emplace(std::type_index(typeid(std::shared_ptr<T>)), std::move(value)).second;
  }

  template <typename T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(std::shared_ptr<T>)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  template <typename T>
  std::shared_ptr<T> get(const char* type_name) const {
    auto value = try_get<T>();
    if (!value) fatal_unmanaged(type_name);
    return value;
  }

  [[noreturn]] static void fatal_unmanaged(const char* type_name) {
    std::fprintf(stderr,
                 "state not managed for type %s; register it before it is used\n",
                 type_name);
    std::fflush(stderr);
    std::abort();
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace norvane::shell

// Looks up managed state by type, naming the type if it is missing.
#define NV_STATE(registry, T) (registry).get<T>(#T)
