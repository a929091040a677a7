/*
 * Runs short tasks on the shell's thread pool and its global runtime, and checks results, the
 * limit on parallel work and the end of idle threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/runtime.h"

using namespace norvane::shell;

TEST(ThreadPool, RunsEveryTaskAndGrowsOnlyToItsLimit) {
  ThreadPool pool(0, 4, 200);
  std::atomic<int> done{0}, running{0}, peak{0};
  for (int i = 0; i < 16; ++i)
    pool.post([&] {
      int now = ++running;
      int p = peak.load();
      // Raises peak to now without losing a higher value from another thread: a failed exchange
      // reloads p, and the loop ends once p is at least now.
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --running;
      ++done;
    });
  // Waits at most about 2 s, so a lost task fails the test instead of hanging it.
  for (int i = 0; i < 200 && done < 16; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done.load(), 16);
  EXPECT_LE(peak.load(), 4);
  EXPECT_GE(peak.load(), 2);
  // Idle extra threads end after their idle time.
  for (int i = 0; i < 100 && pool.thread_count() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.thread_count(), 0u);
}

TEST(Runtime, BlockingWorkReturnsItsResult) {
  auto fut = Runtime::global().spawn_blocking([] { return 6 * 7; });
  EXPECT_EQ(fut.get(), 42);
  EXPECT_GE(Runtime::global().worker_count(), 1u);
}
