/*
 * Checks the shared worker pool: its size from the CPU count, that parallel_for runs each item
 * exactly once on both the inline and the pooled path, that the first exception reaches the
 * caller, and that nested and concurrent loops finish. It also checks that a one-CPU process
 * starts no threads. That last check runs in a child process, so its affinity change and its
 * freshly made pool leave the other tests alone.
 */
#include "mls/common/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace mls {
namespace {

TEST(WorkerPool, SizeFollowsTheUsableCpusWithinBounds) {
  struct Case {
    unsigned cpus;
    unsigned threads;
  };
  // Zero CPUs still gives one thread, and counts above kMaxPoolThreads are cut down to it.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{8, 8}, Case{kMaxPoolThreads, kMaxPoolThreads},
                        Case{256, kMaxPoolThreads}}) {
    EXPECT_EQ(pool_threads_for(c.cpus), c.threads) << c.cpus << " CPUs";
  }
}

TEST(WorkerPool, RunsEveryItemExactlyOnce) {
  struct Case {
    std::size_t count;
    std::size_t min_per_thread;
  };
  // Cases whose count is below twice min_per_thread take the inline path; for example 7 with 4, or
  // 1000 with 600. The others may reach the pool.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 1}, Case{7, 4}, Case{100, 1}, Case{1000, 4}, Case{1000, 600},
                        Case{5000, 16}}) {
    std::vector<std::atomic<int>> runs(c.count);
    parallel_for(c.count, c.min_per_thread, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << c.count;
    }
  }
}

TEST(WorkerPool, CarriesTheFirstFailureBackToTheCaller) {
  for (std::size_t failing : {std::size_t{0}, std::size_t{499}, std::size_t{999}}) {
    std::atomic<std::size_t> ran{0};
    const auto loop = [&] {
      parallel_for(1000, 1, [&](std::size_t i) {
        ran.fetch_add(1);
        if (i == failing) throw std::runtime_error("item failed");
      });
    };
    EXPECT_THROW(loop(), std::runtime_error) << "failing item " << failing;
    // Items after a failure may be skipped, so only a lower bound on the runs holds.
    EXPECT_GE(ran.load(), 1u);
  }
  // The pool is usable again after a failure.
  std::atomic<std::size_t> ran{0};
  parallel_for(1000, 1, [&](std::size_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 1000u);
}

TEST(WorkerPool, LoopsInsideLoopsAndConcurrentCallersFinish) {
  std::atomic<std::size_t> inner{0};
  // An inner loop finds the pool held by the outer loop or another caller, so try_run refuses and
  // the items run inline; every item must still run once.
  parallel_for(64, 1, [&](std::size_t) { parallel_for(64, 1, [&](std::size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 64u * 64u);

  std::vector<std::atomic<std::size_t>> totals(4);
  std::vector<std::thread> callers;
  for (std::size_t c = 0; c < totals.size(); ++c) {
    callers.emplace_back([&totals, c] {
      for (int round = 0; round < 50; ++round) {
        parallel_for(200, 2, [&](std::size_t) { totals[c].fetch_add(1); });
      }
    });
  }
  for (auto& caller : callers) caller.join();
  for (const auto& total : totals) EXPECT_EQ(total.load(), 50u * 200u);
}

std::size_t thread_count() {
  std::size_t n = 0;
  // Each entry under /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Pinned to one CPU before the pool exists, as under `taskset -c 0`: no
// thread is started and every item runs on the caller.
void run_pinned_to_one_cpu() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  if (sched_setaffinity(0, sizeof(one), &one) != 0) std::exit(2);
  const std::size_t threads_before = thread_count();
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  parallel_for(10'000, 1, [&](std::size_t) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  // One CPU gives pool_threads_for(1) = 1, so the pool starts no helper, and run_parallel keeps
  // every item on the caller.
  const bool inline_only = pool_threads() == 1 && !elsewhere && thread_count() == threads_before;
  std::exit(inline_only ? 0 : 1);
}

TEST(WorkerPoolDeathTest, PinnedToOneCpuEverythingRunsInline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_pinned_to_one_cpu(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mls
