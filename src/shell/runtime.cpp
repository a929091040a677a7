/*
 * Runs posted tasks on detached threads that wait on one queue. Pool and threads share the state
 * block through shared_ptr, so a thread can finish its job after the pool object is gone. Runtime
 * builds two such pools, one of fixed size and one that grows from zero threads.
 */
#include "shell/runtime.h"

#include <chrono>

namespace norvane::shell {

struct ThreadPool::Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  // Threads now waiting in worker_loop; post starts a new thread only when this is zero. Guarded
  // by mu, like the queue.
  std::size_t idle = 0;
  std::size_t min_threads = 0;
  std::size_t max_threads = 0;
  int idle_ms = 10000;
  bool stopping = false;
};

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads, int idle_ms)
    : shared_(std::make_shared<Shared>()) {
  shared_->min_threads = min_threads;
  shared_->max_threads = max_threads < min_threads ? min_threads : max_threads;
  shared_->idle_ms = idle_ms;
  std::lock_guard lock(shared_->mu);
  for (std::size_t i = 0; i < min_threads; ++i) {
    ++shared_->threads;
    auto shared = shared_;
    std::thread([shared] { worker_loop(shared, true); }).detach();
  }
}

ThreadPool::~ThreadPool() {
  // Does not wait for running jobs. Workers test stopping before taking a job, so tasks still
  // queued are dropped.
  std::lock_guard lock(shared_->mu);
  shared_->stopping = true;
  shared_->cv.notify_all();
}

void ThreadPool::post(std::function<void()> task) {
  std::lock_guard lock(shared_->mu);
  shared_->queue.push_back(std::move(task));
  if (shared_->idle == 0 && shared_->threads < shared_->max_threads) {
    ++shared_->threads;
    auto shared = shared_;
    // Extra threads hold only the shared block, so they outlive the pool
    // object safely, and end after a while without work.
    std::thread([shared] { worker_loop(shared, false); }).detach();
  } else {
    shared_->cv.notify_one();
  }
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(shared_->mu);
  return shared_->threads;
}

void ThreadPool::worker_loop(std::shared_ptr<Shared> shared, bool permanent) {
  std::unique_lock lock(shared->mu);
  for (;;) {
    ++shared->idle;
    auto ready = [&] { return shared->stopping || !shared->queue.empty(); };
    bool got = true;
    if (permanent)
      shared->cv.wait(lock, ready);
    else
      got = shared->cv.wait_for(lock, std::chrono::milliseconds(shared->idle_ms), ready);
    --shared->idle;
    if (!got || shared->stopping) break;
    auto job = std::move(shared->queue.front());
    shared->queue.pop_front();
    // The job runs unlocked, so it can post more work and other threads can take theirs.
    lock.unlock();
    job();
    lock.lock();
  }
  --shared->threads;
}

Runtime::Runtime()
    : workers_(std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1,
               std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1),
      blocking_(0, kMaxBlocking) {}

Runtime& Runtime::global() {
  static Runtime* runtime = new Runtime();  // lives for the process
  return *runtime;
}

}  // namespace norvane::shell
