// What the storage thread drives: a handler of the storage operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/codec.h"

namespace norvane::mirror {

class StorageHandler {
 public:
  virtual ~StorageHandler() = default;
  // The operation names the endpoint accepts, in a fixed order.
  virtual const std::vector<std::string>& ops() const = 0;
  // The reply bytes, or nothing for an operation the handler does not know.
  virtual std::optional<Bytes> handle(std::string_view op, ByteView body) = 0;
  // Releases the database connection.
  virtual void close() = 0;
};

}  // namespace norvane::mirror
