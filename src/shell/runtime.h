// The asynchronous task runtime: one worker per processor for tasks, and a
// blocking pool of at most 512 threads for work that waits (file dialogs,
// file reads and writes, network).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace norvane::shell {

class ThreadPool {
 public:
  // `min_threads` live for the pool's life; up to `max_threads` are started on
  // demand and end after `idle_ms` without work.
  ThreadPool(std::size_t min_threads, std::size_t max_threads, int idle_ms = 10000);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> task);
  std::size_t thread_count() const;

 private:
  struct Shared;
  static void worker_loop(std::shared_ptr<Shared> shared, bool permanent);

  std::shared_ptr<Shared> shared_;
};

class Runtime {
 public:
  static constexpr std::size_t kMaxBlocking = 512;

  Runtime();
  static Runtime& global();

  void spawn(std::function<void()> task) { workers_.post(std::move(task)); }

  template <typename F>
  auto spawn_blocking(F&& f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto fut = task->get_future();
    blocking_.post([task] { (*task)(); });
    return fut;
  }

  std::size_t worker_count() const { return workers_.thread_count(); }
  std::size_t blocking_count() const { return blocking_.thread_count(); }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace norvane::shell
