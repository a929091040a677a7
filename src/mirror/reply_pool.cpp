/*
 * Keeps up to two large reply buffers for reuse, shared by all threads under one mutex. Taking
 * removes a buffer from the list, giving back adds or swaps one, and closing empties the list.
 */
#include "mirror/reply_pool.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace norvane::mirror {

namespace {

// Two buffers: the reply the engine is still reading and the next one.
constexpr std::size_t kKept = 2;
constexpr std::size_t kLargestKept = std::size_t{64} << 20;

std::mutex g_mu;
std::vector<Bytes> g_kept;
bool g_open = true;

}  // namespace

Bytes take_reply_buffer(std::size_t capacity) {
  Bytes out;
  {
    std::lock_guard lock(g_mu);
    auto best = g_kept.end();
    // Best fit: with 1 MiB and 4 MiB kept, a request for 600 KiB gets the 1 MiB buffer.
    for (auto it = g_kept.begin(); it != g_kept.end(); ++it)
      if (it->capacity() >= capacity && (best == g_kept.end() || it->capacity() < best->capacity())) best = it;
    if (best == g_kept.end()) return out;
    out = std::move(*best);
    g_kept.erase(best);
  }
  out.clear();
  return out;
}

void give_back_reply_buffer(Bytes buffer) {
  if (buffer.capacity() < kPooledReplyBytes || buffer.capacity() > kLargestKept) return;
  // Declared before the lock, so it is destroyed after the unlock and other threads do not wait
  // for the free.
  Bytes dropped;
  std::lock_guard lock(g_mu);
  if (!g_open) return;
  if (g_kept.size() == kKept) {
    // The smallest goes; a large reply is the one worth keeping warm.
    auto smallest = std::min_element(g_kept.begin(), g_kept.end(),
                                     [](const Bytes& a, const Bytes& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() >= buffer.capacity()) return;
    dropped = std::move(*smallest);
    *smallest = std::move(buffer);
    return;
  }
  g_kept.push_back(std::move(buffer));
}

void set_reply_pool_open(bool open) {
  // Outlives the lock for the same reason as in give_back_reply_buffer.
  std::vector<Bytes> dropped;
  std::lock_guard lock(g_mu);
  g_open = open;
  if (!open) dropped.swap(g_kept);
}

}  // namespace norvane::mirror
