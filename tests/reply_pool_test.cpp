/*
 * Checks which reply buffers the pool keeps, which one it hands out, and that the Writer makes use
 * of them without changing the encoded bytes. The pool is reached through free functions and its
 * contents outlast a single test, so the fixture empties it before and after each one. A capacity
 * of 0 from take_reply_buffer() means that nothing kept was large enough.
 */
#include <gtest/gtest.h>

#include "mirror/codec.h"
#include "mirror/reply_pool.h"

using namespace norvane::mirror;

namespace {

// Each test starts and ends with an empty, open pool.
class ReplyPool : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Closing frees the kept buffers and opening lets new ones in; the other order would leave the
  // pool closed.
  static void reset() {
    set_reply_pool_open(false);
    set_reply_pool_open(true);
  }
};

// The expectations below take the capacity to be exactly n, so the buffer is built at its full
// size and not grown.
Bytes with_capacity(std::size_t n, std::uint8_t fill) {
  Bytes b(n, fill);
  return b;
}

TEST_F(ReplyPool, KeepsLargeBuffersAndHandsOutTheSmallestThatFits) {
  EXPECT_EQ(take_reply_buffer(1).capacity(), 0u) << "nothing is kept at first";
  give_back_reply_buffer(with_capacity(kPooledReplyBytes / 2, 1));  // too small to keep
  give_back_reply_buffer(with_capacity(kPooledReplyBytes * 4, 1));
  give_back_reply_buffer(with_capacity(kPooledReplyBytes * 2, 1));
  // A miss must leave both buffers in the pool, as the next two takes rely on them.
  EXPECT_EQ(take_reply_buffer(kPooledReplyBytes * 8).capacity(), 0u) << "none is large enough";
  Bytes b = take_reply_buffer(kPooledReplyBytes);
  EXPECT_EQ(b.capacity(), kPooledReplyBytes * 2);
  EXPECT_TRUE(b.empty()) << "a kept buffer comes back emptied";
  EXPECT_EQ(take_reply_buffer(kPooledReplyBytes).capacity(), kPooledReplyBytes * 4);
  EXPECT_EQ(take_reply_buffer(kPooledReplyBytes).capacity(), 0u);
}

TEST_F(ReplyPool, KeepsAtMostTwoAndPrefersTheLarger) {
  // 2 and 3 fill the two places, 1 is smaller than both and is dropped, and 4 pushes out 2. The
  // smallest that fits goes first, so 3 comes out before 4.
  for (std::size_t k : {2, 3, 1, 4}) give_back_reply_buffer(with_capacity(kPooledReplyBytes * k, 1));
  EXPECT_EQ(take_reply_buffer(1).capacity(), kPooledReplyBytes * 3);
  EXPECT_EQ(take_reply_buffer(1).capacity(), kPooledReplyBytes * 4);
  EXPECT_EQ(take_reply_buffer(1).capacity(), 0u);
}

TEST_F(ReplyPool, AClosedPoolKeepsNothing) {
  give_back_reply_buffer(with_capacity(kPooledReplyBytes, 1));
  set_reply_pool_open(false);
  EXPECT_EQ(take_reply_buffer(1).capacity(), 0u) << "closing frees what was kept";
  give_back_reply_buffer(with_capacity(kPooledReplyBytes, 1));
  EXPECT_EQ(take_reply_buffer(1).capacity(), 0u) << "a buffer coming back to a closed pool is freed";
}

TEST_F(ReplyPool, AWarmBufferNeverLeaksItsOldBytesIntoAReply) {
  // A kept buffer full of another reply's bytes.
  give_back_reply_buffer(with_capacity(kPooledReplyBytes * 4, 0xEE));
  // The 3 extra bytes give the length a nonzero low byte, so a wrong byte order would show. The
  // fill differs from 0xEE, which makes leftovers visible.
  const Bytes blob(kPooledReplyBytes + 3, 0x5A);
  Writer w;
  w.u8(0);
  w.u32(2);
  w.value(SqlValue{blob});
  w.value(SqlValue{std::int64_t{7}});
  Bytes out = w.take();
  // Status byte, count, then tag, length and blob, then tag and 8-byte integer. It must hold
  // before the iterator arithmetic below.
  ASSERT_EQ(out.size(), 1 + 4 + 1 + 4 + blob.size() + 1 + 8);
  EXPECT_EQ(out.capacity(), kPooledReplyBytes * 4) << "the large reply went into the kept buffer";
  // Big-endian: the count 2, tag 4 for a blob, then the length 0x00040003, or 262147.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), Bytes({0, 0, 0, 0, 2, 4, 0x00, 0x04, 0x00, 0x03}));
  EXPECT_EQ(Bytes(out.begin() + 10, out.begin() + 10 + blob.size()), blob);
  EXPECT_EQ(Bytes(out.end() - 9, out.end()), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 7}));
}

TEST_F(ReplyPool, ALargeValueLeavesRoomForTheNextRow) {
  // Without a kept buffer: the items after a large value must not reallocate.
  Writer w;
  w.value(SqlValue{Bytes(kPooledReplyBytes * 2, 1)});
  // An unchanged data pointer after three 9-byte integers proves that the storage never moved; a
  // buffer sized to fit the blob exactly would be copied on the first of them.
  const std::uint8_t* at = w.bytes().data();
  for (int i = 0; i < 3; ++i) w.value(SqlValue{std::int64_t{i}});
  EXPECT_EQ(w.bytes().data(), at);
}

}  // namespace
