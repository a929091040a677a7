// Large reply buffers kept warm between requests. Fresh memory costs a page
// fault per page on its first write (a few milliseconds for a reply of a few
// megabytes); a reply the engine has finished reading hands its buffer back
// here, and the next large reply is written into it. Safe from any thread.
#pragma once

#include <cstddef>

#include "mirror/codec.h"

namespace norvane::mirror {

// Replies at least this large are written into kept buffers.
inline constexpr std::size_t kPooledReplyBytes = std::size_t{256} << 10;

// A kept buffer, emptied, whose capacity is at least `capacity`; an empty
// buffer without capacity when none is kept.
Bytes take_reply_buffer(std::size_t capacity);

// Keeps `buffer` for a later reply while the pool is open, when it is large
// enough to be worth it; otherwise it is freed.
void give_back_reply_buffer(Bytes buffer);

// Closing frees every kept buffer and frees later ones as they come back
// (the storage thread closes the pool when it goes quiet, and opens it with
// its next request).
void set_reply_pool_open(bool open);

}  // namespace norvane::mirror
