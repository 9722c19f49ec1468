#pragma once

// Spreads independent public-key operations (an HPKE seal per recipient of a
// path, a signature check per leaf of a joined tree) over the machine's
// cores. In a large group these dominate a commit or a join, one X25519 or
// Ed25519 operation costing tens of microseconds each, so a thousand of them
// in one request is worth a few threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mls::treekem {

// Below this many items per thread, starting a thread costs more than it saves.
inline constexpr std::size_t kParallelMinItemsPerThread = 16;
inline constexpr unsigned kParallelMaxThreads = 8;

// Calls fn(i) once for every i in [0, count), on the calling thread and up to
// kParallelMaxThreads - 1 others. fn may only write what belongs to its own
// index. The first exception fn throws is rethrown here once all are done.
template <class Fn>
void parallel_for(std::size_t count, Fn&& fn) {
  const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), kParallelMaxThreads));
  const std::size_t wanted = std::min<std::size_t>(cores, count / kParallelMinItemsPerThread);
  if (wanted <= 1) {
    for (std::size_t i = 0; i < count; ++i) fn(i);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_lock;
  auto work = [&]() noexcept {
    // Small chunks keep the threads evenly loaded when some items cost more.
    constexpr std::size_t kChunk = 4;
    for (;;) {
      const std::size_t begin = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (begin >= count || failed.load(std::memory_order_relaxed)) return;
      const std::size_t end = std::min(count, begin + kChunk);
      try {
        for (std::size_t i = begin; i < end; ++i) fn(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(error_lock);
        if (!first_error) first_error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };

  std::vector<std::thread> helpers;
  helpers.reserve(wanted - 1);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running finish the work
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace mls::treekem
