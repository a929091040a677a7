// Reply bodies as the page's worker reads them: any bytes give an error
// reply, an "open" reply or the rows of a "rows" reply, and the rows read
// never hold more values than the body had bytes for.
#include <cstdint>
#include <cstdlib>

#include "mirror/codec.h"

using namespace norvane::mirror;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView body(data, size);
  Reply reply = read_reply(body);
  if (size == 0 && (reply.ok || reply.error.message != "empty response")) std::abort();
  if (!reply.ok) return 0;
  if (reply.payload.size() != size - 1) std::abort();

  if (auto open = read_open_reply(reply.payload)) {
    if (open->session.size() + open->store_id.size() > 3 * reply.payload.size()) std::abort();
  }
  if (auto rows = read_rows_reply(reply.payload)) {
    std::size_t values = 0;
    for (const auto& row : rows->rows) {
      if (row.size() != rows->columns) std::abort();
      values += row.size();
    }
    if (values > reply.payload.size()) std::abort();
  }
  return 0;
}
