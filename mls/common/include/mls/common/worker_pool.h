#pragma once

// Spreads the independent public-key operations of one request (a signature
// check per KeyPackage or leaf, an HPKE seal per recipient) over the CPUs
// this process may run on. Each costs tens of microseconds, so a hundred of
// them in one request is worth a few threads.
//
// The threads belong to one process-wide pool, created on first use and kept
// until exit, blocked while there is no work. Its size is the number of CPUs
// in the process's affinity mask when it is created (capped at
// kMaxPoolThreads): pinned to one CPU, no thread is ever started and every
// loop runs inline on the calling thread.

#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>

namespace mls {

inline constexpr unsigned kMaxPoolThreads = 16;

// Threads, the caller included, that a pool for `cpus` usable CPUs runs:
// never fewer than one, never more than kMaxPoolThreads.
unsigned pool_threads_for(unsigned cpus);

// The threads of the process-wide pool, the caller included (1 means every
// loop runs inline). Creates the pool on first use.
unsigned pool_threads();

namespace detail {

// One call of parallel_for, without its type: body(begin, end) runs the
// items of [begin, end).
struct ParallelBody {
  void* context;
  void (*run)(void* context, std::size_t begin, std::size_t end);
};

void run_parallel(std::size_t count, std::size_t min_items_per_thread, ParallelBody body);

}  // namespace detail

// Calls fn(i) once for every i in [0, count). The items are shared out among
// the pool's threads and the calling thread, which returns once all are done;
// with fewer than 2 * min_items_per_thread items, or when the pool is busy
// with another caller's loop (a loop inside a loop among them), all of them
// run here, in order. fn(i) may only write what belongs to item i. If fn
// throws, the items not yet started are skipped and the first exception is
// rethrown here.
template <class Fn>
void parallel_for(std::size_t count, std::size_t min_items_per_thread, Fn&& fn) {
  using Body = std::remove_reference_t<Fn>;
  detail::run_parallel(count, min_items_per_thread,
                       detail::ParallelBody{const_cast<void*>(static_cast<const void*>(&fn)),
                                            [](void* context, std::size_t begin, std::size_t end) {
                                              Body& body = *static_cast<Body*>(context);
                                              for (std::size_t i = begin; i < end; ++i) body(i);
                                            }});
}

}  // namespace mls
