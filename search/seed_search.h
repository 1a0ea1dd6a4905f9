// The seed search: the maps of many seeds, in one or more variants each, made
// on worker threads without their voxel grids, their figures filtered by an
// expression (each map stopped as early as its start areas show it fails),
// and the passing ones handed out in order, or only the best N by a figure.
// vxltool search, the Python module and the benchmarks are front ends of
// this one pipeline.
//
// The unit of work is an item: one variant of one seed. Item i is variant
// i % variants of the seed i / variants, so a seed's variants come out in
// their order, and a search of many variants stops as fast as one of a
// single variant. The consumer calls next() with a timeout, so it can answer
// signals and draw progress between waits; cancel() from any thread stops
// the workers at their next stage.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "maptools/map_figures.h"
#include "search/cancel_token.h"
#include "search/figure_filter.h"
#include "search/seed_list.h"
#include "vormap/vormap.h"

namespace vormap {

struct search_record {
  int32_t seed = 0;
  int variant = 0;   // index into search_settings::variants
  std::string map;   // the map's name, as generate(name) and vormap --map read it
  map_figures figures;
};

// How far a search got. A map is one variant of one seed.
struct search_progress {
  int64_t done = 0;     // maps finished (every record of them handed out or ranked)
  int64_t total = -1;   // maps in all, -1 when the seeds' number is not known
  int64_t passed = 0;   // maps that passed the filter
  double seeds_per_second = 0;
};

struct search_settings {
  // Made of each seed, in this order (their seed, debug and threads are not
  // read); an empty list means the specified map alone.
  std::vector<map_options> variants;
  figure_filter filter;
  // The best `top` records by `by` (the smallest with lowest_first), ties
  // to the smaller seed and then the smaller name; 0: every record in order.
  int64_t top = 0;
  const figure_descriptor* by = nullptr;
  bool lowest_first = false;
  int jobs = 1;  // worker threads, each making one map at a time
  // Called by next() on its own thread (never under the search's lock), at
  // most every `progress_every` and once more when the search ends.
  std::function<void(const search_progress&)> on_progress;
  std::chrono::milliseconds progress_every{250};
};

class seed_search {
 public:
  // Over the seeds of `seeds`, from item `first` on.
  seed_search(search_settings settings, seed_sequence seeds, int64_t first = 0);
  // Over seeds handed in with feed(), in the order given; `count` is their
  // number when known (for progress), else -1.
  explicit seed_search(search_settings settings, int64_t count = -1);
  // Cancels and waits for the workers. No other thread may be in next().
  ~seed_search();
  seed_search(const seed_search&) = delete;
  seed_search& operator=(const seed_search&) = delete;

  // A fed search: how many seeds feed() takes now (it reads ahead of the
  // workers by a few maps per thread, no more), then feed each, then
  // end_feed() after the last.
  int64_t room() const;
  void feed(int32_t seed);
  void end_feed();

  enum class step {
    record,     // `out` holds the next record
    done,       // every seed is done: no more records
    waiting,    // `wait` went by
    hungry,     // a fed search has room() for more seeds
    cancelled,  // cancel() was called: no more records
  };
  // Rethrows what a worker threw (std::bad_alloc when a map's memory could
  // not be had, std::invalid_argument for options out of range).
  step next(search_record& out, std::chrono::milliseconds wait);

  // Stops the search from any thread: the workers leave their maps at the
  // next stage, and next() returns `cancelled`.
  void cancel();
  bool cancelled() const { return token_.cancelled(); }
  // Cancels and waits for the workers (each has left its map). Not while
  // another thread is in next().
  void stop();

  search_progress progress() const;
  // For a checkpoint, taken at one moment: the items done (each record of
  // an item before `taken` has been handed out, or is in `best`), and the
  // best records so far when ranking.
  struct checkpoint {
    int64_t taken = 0;
    std::vector<search_record> best;
  };
  checkpoint snapshot() const;

  int variant_count() const { return static_cast<int>(settings_.variants.size()); }
  const search_settings& settings() const { return settings_; }

 private:
  struct slot {
    int64_t item = -1;
    bool passed = false;
    search_record record;
  };
  void start();
  void work();
  bool claimable() const;           // under the lock
  bool all_taken() const;           // under the lock
  int32_t seed_of(int64_t item) const;  // under the lock
  void rank(search_record&& record);    // under the lock
  void finish_ranking();                // under the lock
  search_progress progress_locked() const;
  bool better(const search_record& a, const search_record& b) const;

  search_settings settings_;
  int64_t variants_ = 1;
  bool fed_ = false;
  seed_sequence seeds_{{}};
  std::deque<int32_t> fed_seeds_;  // fed seeds from index fed_base_ on
  int64_t fed_base_ = 0;
  bool fed_ended_ = false;
  int64_t fed_count_ = -1;  // seeds a fed search is told it has, -1 unknown
  int64_t first_ = 0, end_ = 0;  // items; end_ is known unless fed
  cancel_token token_;

  mutable std::mutex mutex_;
  std::condition_variable claimable_, finished_;
  int64_t next_ = 0;   // the next item to claim
  int64_t taken_ = 0;  // items taken out in order
  int64_t passed_ = 0;
  std::vector<slot> window_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<search_record> best_;
  bool ranked_ = false;  // best_ is final and sorted
  size_t handed_ = 0;    // of best_
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point reported_ = started_;
  bool final_reported_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vormap
