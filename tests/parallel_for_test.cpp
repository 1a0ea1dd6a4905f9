#include "util/parallel_for.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <set>
#include <utility>
#include <vector>

namespace vormap {
namespace {

// Every item is visited exactly once, in blocks that tile the range in order,
// for thread counts below, at and above the item count.
TEST(ParallelFor, CoversEachItemOnceInContiguousBlocks) {
  struct Case {
    int threads;
    int64_t begin, end, min_block;
  };
  const Case cases[] = {{1, 0, 10, 1}, {2, 0, 10, 1}, {3, -5, 6, 1},  {8, 0, 3, 1},
                        {4, 0, 512, 64}, {4, 0, 100, 60}, {2, 7, 7, 1}, {5, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads << " range [" << c.begin << ", "
                                    << c.end << ") min_block " << c.min_block);
    std::mutex m;
    std::vector<std::pair<int64_t, int64_t>> blocks;
    std::vector<int> seen(static_cast<size_t>(c.end - c.begin), 0);
    parallel_for(c.threads, c.begin, c.end, [&](int64_t lo, int64_t hi) {
      for (int64_t i = lo; i < hi; ++i) ++seen[static_cast<size_t>(i - c.begin)];
      std::lock_guard<std::mutex> lock(m);
      blocks.emplace_back(lo, hi);
    }, c.min_block);
    for (int n : seen) EXPECT_EQ(n, 1);
    std::set<std::pair<int64_t, int64_t>> sorted(blocks.begin(), blocks.end());
    int64_t next = c.begin;
    for (auto [lo, hi] : sorted) {
      EXPECT_EQ(lo, next);
      EXPECT_LT(lo, hi);
      if (c.end - c.begin >= c.min_block) {
        EXPECT_GE(hi - lo, c.min_block);
      }
      next = hi;
    }
    if (c.end > c.begin) {
      EXPECT_EQ(next, c.end);
    }
    EXPECT_LE(static_cast<int>(blocks.size()), c.threads);
  }
}

// Without a count, the process-wide thread_count() applies.
// A block that throws, on the calling thread or on a worker, reaches the
// caller once every block has returned; the other blocks still run.
TEST(ParallelFor, ABlockThatThrowsReachesTheCaller) {
  for (int64_t throwing_block : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "block " << throwing_block << " throws");
    std::atomic<int> ran{0};
    EXPECT_THROW(parallel_for(4, 0, 4,
                              [&](int64_t lo, int64_t) {
                                ++ran;
                                if (lo == throwing_block) throw std::bad_alloc();
                              }),
                 std::bad_alloc);
    EXPECT_EQ(ran.load(), 4);
  }
}

// The workers are kept between calls: many calls in quick succession (a late
// worker must never run a block of the next call with the last one's
// function), calls from inside a block, and calls from several threads at
// once each visit their own items exactly once.
TEST(ParallelFor, CallsInARowNestedAndAtOnceEachCoverTheirItems) {
  auto covered_once = [](int threads, int64_t items) {
    std::vector<std::atomic<int>> seen(static_cast<size_t>(items));
    parallel_for(threads, 0, items, [&](int64_t lo, int64_t hi) {
      for (int64_t i = lo; i < hi; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
    });
    for (const auto& n : seen)
      if (n.load() != 1) return false;
    return true;
  };
  for (int call = 0; call < 2000; ++call) ASSERT_TRUE(covered_once(2 + call % 3, 1 + call % 7)) << "call " << call;

  std::atomic<int> nested_ok{0};
  parallel_for(4, 0, 4, [&](int64_t, int64_t) {
    if (covered_once(3, 50)) ++nested_ok;
  });
  EXPECT_EQ(nested_ok.load(), 4);

  std::atomic<int> concurrent_ok{0};
  std::vector<std::jthread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&] {
      for (int k = 0; k < 200; ++k)
        if (covered_once(3, 40)) ++concurrent_ok;
    });
  callers.clear();  // joins
  EXPECT_EQ(concurrent_ok.load(), 800);
}

// Two blocks that each wait (10 s at most) for the other to start, which
// only two threads can do: in this process, and in a child made by fork,
// which has none of the parent's workers.
TEST(ParallelFor, BlocksMeetOnTwoThreadsAlsoInAForkedChild) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer does not start threads after a fork";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the thread sanitizer does not start threads after a fork";
#endif
#endif
  auto blocks_meet = [] {
    std::atomic<int> started{0};
    std::atomic<bool> met{true};
    parallel_for(2, 0, 2, [&](int64_t, int64_t) {
      started.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 2) {
        if (std::chrono::steady_clock::now() > deadline) {
          met = false;
          return;
        }
        std::this_thread::yield();
      }
    });
    return met.load();
  };
  ASSERT_TRUE(blocks_meet());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(blocks_meet() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's blocks did not meet";
}

TEST(ParallelFor, DefaultsToTheProcessThreadCount) {
  set_thread_count(3);
  std::mutex m;
  int blocks = 0;
  parallel_for(0, 30, [&](int64_t, int64_t) {
    std::lock_guard<std::mutex> lock(m);
    ++blocks;
  });
  EXPECT_EQ(blocks, 3);
}

}  // namespace
}  // namespace vormap
