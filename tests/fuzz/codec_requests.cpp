// Request bodies as the storage thread reads them: a statement request or a
// batch. Whatever decodes must encode to bytes that decode to the same
// statements, and encoding those again must give the same bytes.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mirror/codec.h"

using namespace norvane::mirror;

namespace {

struct Decoded {
  std::string session;
  std::vector<Statement> statements;
};

// Reads `body` as a batch (`batch`) or a single statement request.
bool decode(ByteView body, bool batch, Decoded& out) {
  Reader r(body);
  if (!r.text(out.session)) return false;
  if (!batch) {
    Statement s;
    if (!r.statement(s)) return false;
    out.statements.push_back(std::move(s));
    return true;
  }
  std::int32_t count;
  if (!r.count(count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    Statement s;
    if (!r.statement(s)) return false;
    out.statements.push_back(std::move(s));
  }
  return true;
}

Bytes encode(const Decoded& d, bool batch) {
  return batch ? batch_request(d.session, d.statements) : statement_request(d.session, d.statements.at(0));
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool batch = (data[0] & 1) != 0;
  ByteView body(data + 1, size - 1);

  Decoded first;
  if (!decode(body, batch, first)) return 0;
  const Bytes once = encode(first, batch);
  Decoded second;
  check(decode(once, batch, second));
  check(second.session == first.session);
  check(second.statements.size() == first.statements.size());
  for (std::size_t i = 0; i < first.statements.size(); ++i) {
    const auto& a = first.statements[i];
    const auto& b = second.statements[i];
    check(a.prepared == b.prepared && a.sql == b.sql && a.params.size() == b.params.size());
    for (std::size_t k = 0; k < a.params.size(); ++k) {
      // Reals are compared by their bits, so NaN payloads count too.
      if (a.params[k].index() == 2)
        check(b.params[k].index() == 2 &&
              std::bit_cast<std::uint64_t>(std::get<double>(a.params[k])) ==
                  std::bit_cast<std::uint64_t>(std::get<double>(b.params[k])));
      else
        check(a.params[k] == b.params[k]);
    }
  }
  check(encode(second, batch) == once);
  return 0;
}
