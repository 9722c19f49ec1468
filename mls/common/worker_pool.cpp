#include "mls/common/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace mls {

namespace {

// The CPUs in this process's affinity mask; what hardware_concurrency()
// says when the mask cannot be read.
unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

// One loop being run: items are handed out one at a time from `next`.
struct Loop {
  std::size_t count = 0;
  detail::ParallelBody body{};
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_lock;
  std::exception_ptr first_error;
  // Pool threads still to join this loop; guarded by the pool's lock.
  unsigned seats = 0;

  void work() noexcept {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t begin = next.fetch_add(1, std::memory_order_relaxed);
      if (begin >= count) return;
      try {
        body.run(body.context, begin, begin + 1);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(error_lock);
        if (!first_error) first_error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  }
};

class WorkerPool {
 public:
  // The pool of this process: made on first use with one thread fewer than
  // the usable CPUs (the caller is the last), and deliberately never
  // destroyed, so no exit path has to stop threads that may be blocked.
  static WorkerPool& shared() {
    static WorkerPool* const pool = new WorkerPool(pool_threads_for(usable_cpus()) - 1);
    return *pool;
  }

  unsigned threads() const { return helpers_ + 1; }

  // Runs `loop` on the caller and up to `helpers` pool threads; false, with
  // nothing run, when another loop holds the pool.
  bool try_run(Loop& loop, unsigned helpers) {
    std::unique_lock<std::mutex> caller(submit_, std::try_to_lock);
    if (!caller.owns_lock()) return false;
    loop.seats = std::min(helpers, helpers_);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      loop_ = &loop;
    }
    // One broadcast, not a signal per seat: signalled one at a time, some
    // sleeping threads took milliseconds to wake or missed the loop, while
    // a broadcast has every one running within ~0.2 ms. Threads beyond the
    // seats find none and sleep again.
    wake_.notify_all();
    loop.work();
    std::unique_lock<std::mutex> hold(lock_);
    // Threads that have not taken their seat yet find none.
    loop_ = nullptr;
    idle_.wait(hold, [this] { return busy_ == 0; });
    return true;
  }

 private:
  explicit WorkerPool(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones running will do
      }
      ++helpers_;
    }
  }

  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return loop_ != nullptr && loop_->seats > 0; });
      Loop& loop = *loop_;
      --loop.seats;
      ++busy_;
      hold.unlock();
      loop.work();
      hold.lock();
      if (--busy_ == 0) idle_.notify_all();
    }
  }

  std::mutex submit_;  // held by the caller whose loop runs
  std::mutex lock_;    // guards loop_, busy_ and the seats of loop_
  std::condition_variable wake_;
  std::condition_variable idle_;
  Loop* loop_ = nullptr;
  unsigned busy_ = 0;
  unsigned helpers_ = 0;  // threads started, fixed once the constructor returns
};

void run_inline(std::size_t count, const detail::ParallelBody& body) {
  if (count > 0) body.run(body.context, 0, count);
}

}  // namespace

unsigned pool_threads_for(unsigned cpus) { return std::clamp(cpus, 1u, kMaxPoolThreads); }

unsigned pool_threads() { return WorkerPool::shared().threads(); }

namespace detail {

void run_parallel(std::size_t count, std::size_t min_items_per_thread, ParallelBody body) {
  const std::size_t per_thread = std::max<std::size_t>(1, min_items_per_thread);
  if (count < 2 * per_thread) return run_inline(count, body);
  WorkerPool& pool = WorkerPool::shared();
  const std::size_t threads = std::min<std::size_t>(pool.threads(), count / per_thread);
  if (threads <= 1) return run_inline(count, body);

  Loop loop;
  loop.count = count;
  // Every item is a public-key operation of tens of microseconds, against
  // tens of nanoseconds for a trip to the shared counter: handed out one at
  // a time, the caller never waits for more than one item after the others
  // have run dry, and a thread descheduled on a busy machine holds up one.
  loop.body = body;
  if (!pool.try_run(loop, static_cast<unsigned>(threads - 1))) return run_inline(count, body);
  if (loop.first_error) std::rethrow_exception(loop.first_error);
}

}  // namespace detail

}  // namespace mls
