#include "util/parallel_for.h"

#include "util/platform/word_wait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "util/platform/after_fork.h"

namespace vormap {
namespace {

std::atomic<int> chosen_threads{0};

int threads_from_environment() {
  const char* text = std::getenv("VORMAP_THREADS");
  if (text != nullptr && *text != '\0' && std::strlen(text) <= 3) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1 && n <= 256) return static_cast<int>(n);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min(processors, 256u));
}

}  // namespace

int thread_count() {
  int n = chosen_threads.load(std::memory_order_relaxed);
  if (n == 0) {
    n = threads_from_environment();
    chosen_threads.store(n, std::memory_order_relaxed);
  }
  return n;
}

void set_thread_count(int n) { chosen_threads.store(std::max(n, 1), std::memory_order_relaxed); }

void parallel_for(int64_t begin, int64_t end, const std::function<void(int64_t, int64_t)>& fn,
                  int64_t min_block) {
  parallel_for(thread_count(), begin, end, fn, min_block);
}

namespace {

// One turn of a busy wait: the processor stays awake, and a thread of some
// other work that waits for it gets it (a spin that only paused would keep
// that thread off it on a loaded machine).
inline void relax() { std::this_thread::yield(); }

// How long a worker waits for the next piece of work, busy, before it sleeps.
// A sleeping processor can take milliseconds to wake (seen on virtual
// machines: a new or woken thread started only after the caller's 1.5 ms
// block had finished), and a map's stages come a few milliseconds apart, so
// the workers stay awake across a map and sleep soon after it.
constexpr auto spin_time = std::chrono::milliseconds(4);

// Waits until `value` no longer holds `old`, busy for spin_time and asleep
// after that; returns the value it then holds.
uint32_t await_change(const std::atomic<uint32_t>& value, uint32_t old) {
  const auto deadline = std::chrono::steady_clock::now() + spin_time;
  for (int n = 0;; ++n) {
    const uint32_t now = value.load(std::memory_order_acquire);
    if (now != old) return now;
    if (n % 64 != 63 || std::chrono::steady_clock::now() < deadline) {
      relax();
    } else {
      platform_wait_while_equal(value, old);
    }
  }
}

// The process's workers, kept between calls so that a call need not start
// threads. One call uses them at a time; a call that finds them busy (from
// another thread, or from inside a block) starts threads of its own.
//
// A call publishes one word: the call's number, its block count and the next
// block to take. Every thread, the caller included, takes blocks by
// compare-and-swap on that word, so a worker still looking at a finished
// call can never take a block of the next one, and reads the call's function
// only once it holds a block (the call cannot end before that block does).
class worker_pool {
 public:
  static worker_pool& get() {
    // Never destroyed: the workers may still be waiting when the process ends.
    static worker_pool* pool = [] {
      auto* made = new worker_pool;
      platform_after_fork_in_child([] { get().forget_workers(); });
      return made;
    }();
    return *pool;
  }

  // Runs blocks 0..blocks-1 of run_block, block 0 first on this thread.
  // Returns false, having run nothing, when the workers are busy.
  bool run(int64_t blocks, const std::function<void(int64_t)>& run_block) {
    // A flag, not a mutex: a block of this call may itself call parallel_for
    // on this thread.
    if (blocks - 1 > max_workers || busy_.exchange(true, std::memory_order_acquire)) return false;
    start_workers(static_cast<int>(blocks - 1));
    fn_ = &run_block;
    call_ = (call_ + 1) & call_mask;
    remaining_.store(static_cast<uint32_t>(blocks), std::memory_order_relaxed);
    word_.store(pack(call_, blocks, 1), std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    platform_wake_all(wake_);
    run_block(0);
    finish_block();
    while (const std::optional<int64_t> b = take(call_)) {
      run_block(*b);
      finish_block();
    }
    // Blocks the workers took: wait for them, busy at first.
    for (uint32_t left = remaining_.load(std::memory_order_acquire); left != 0;)
      left = await_change(remaining_, left);
    busy_.store(false, std::memory_order_release);
    return true;
  }

  static constexpr int64_t max_workers = 255;

  // In a child made by fork, which has only the thread that forked: no
  // workers, and no call of the parent's in progress.
  void forget_workers() {
    workers_ = 0;
    busy_.store(false, std::memory_order_relaxed);
  }

 private:
  static constexpr uint64_t call_mask = (uint64_t{1} << 32) - 1;
  static uint64_t pack(uint64_t call, int64_t blocks, int64_t next) {
    return call << 32 | static_cast<uint64_t>(blocks) << 16 | static_cast<uint64_t>(next);
  }

  // The next block of call `call`, or nothing when it has none left.
  std::optional<int64_t> take(uint64_t call) {
    uint64_t word = word_.load(std::memory_order_acquire);
    for (;;) {
      const auto blocks = static_cast<int64_t>(word >> 16 & 0xffff);
      const auto next = static_cast<int64_t>(word & 0xffff);
      if (word >> 32 != call || next >= blocks) return std::nullopt;
      if (word_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        return next;
    }
  }

  void finish_block() {
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) platform_wake_all(remaining_);
  }

  void start_workers(int wanted) {
    while (static_cast<int>(workers_) < wanted) {
      try {
        // From the wake count before this call is announced, so that a
        // worker that starts late still takes part in it.
        std::thread(&worker_pool::work, this, wake_.load(std::memory_order_relaxed)).detach();
      } catch (...) {
        return;  // the blocks a missing worker would take, the caller takes
      }
      ++workers_;
    }
  }

  void work(uint32_t seen) {
    for (;;) {
      seen = await_change(wake_, seen);
      const uint64_t call = word_.load(std::memory_order_acquire) >> 32;
      while (const std::optional<int64_t> b = take(call)) {
        // Holding a block, the call is still on: its function is valid.
        (*fn_)(*b);
        finish_block();
      }
    }
  }

  std::atomic<bool> busy_{false};       // set by the call in progress
  uint64_t call_ = 0;                   // the call's number (set while busy_)
  unsigned workers_ = 0;                // started (while busy_)
  const std::function<void(int64_t)>* fn_ = nullptr;  // the call's blocks
  std::atomic<uint64_t> word_{0};       // call << 32 | blocks << 16 | next block
  std::atomic<uint32_t> remaining_{0};  // blocks of the call not yet finished
  std::atomic<uint32_t> wake_{0};       // changes when a call starts
};

// Each block but the first on a thread of its own, for a call that finds the
// workers busy.
void run_on_new_threads(int64_t blocks, const std::function<void(int64_t)>& run_block) {
  std::vector<std::jthread> workers;
  std::vector<int64_t> unstarted;
  try {
    workers.reserve(static_cast<size_t>(blocks - 1));
    unstarted.reserve(static_cast<size_t>(blocks - 1));
  } catch (const std::bad_alloc&) {
    // No room for the thread list: every block on this thread.
    for (int64_t b = 0; b < blocks; ++b) run_block(b);
    return;
  }
  for (int64_t b = 1; b < blocks; ++b) {
    try {
      workers.emplace_back([&run_block, b] { run_block(b); });
    } catch (...) {
      // No thread (or no memory for one): the block runs here instead.
      unstarted.push_back(b);
    }
  }
  run_block(0);
  for (int64_t b : unstarted) run_block(b);
  // The jthreads join as `workers` goes out of scope.
}

}  // namespace

void parallel_for(int threads, int64_t begin, int64_t end,
                  const std::function<void(int64_t, int64_t)>& fn, int64_t min_block) {
  if (end <= begin) return;
  const int64_t items = end - begin;
  const int64_t by_size = std::max<int64_t>(1, items / std::max<int64_t>(min_block, 1));
  const int64_t blocks = std::min<int64_t>(std::max(threads, 1), by_size);
  if (blocks <= 1) {
    fn(begin, end);
    return;
  }
  auto block_start = [&](int64_t b) { return begin + items * b / blocks; };
  // A block that throws (bad_alloc, most likely) must not end the process
  // from a worker thread: the first exception is kept and thrown here once
  // every block has returned.
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const std::function<void(int64_t)> run_block = [&](int64_t b) {
    try {
      fn(block_start(b), block_start(b + 1));
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  bool pooled = false;
  try {
    pooled = worker_pool::get().run(blocks, run_block);
  } catch (const std::bad_alloc&) {
    // No memory for the pool: threads of this call's own.
  }
  if (!pooled) run_on_new_threads(blocks, run_block);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vormap
