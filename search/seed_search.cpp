/*
 * Makes the maps of a seed search on worker threads and hands their records to one consumer in
 * item order. Workers claim items from next_ under mutex_, make each map without the lock, and
 * store the result in window_ at item % window size. next() takes slots from taken_ on while each
 * holds its own item, so maps finished out of order wait in the window. A claim is allowed only
 * within one window of taken_, so no slot is overwritten before it is taken. Fed searches keep
 * only seeds not yet fully taken, and ranked searches gather passing records in best_ until the
 * last item.
 */
#include "search/seed_search.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "search/seed_figures.h"

namespace vormap {

namespace {

// Maps finished ahead of the first one not yet taken, per worker, so that
// records go out in order while every worker stays busy.
constexpr int64_t window_per_job = 8;

}  // namespace

seed_search::seed_search(search_settings settings, seed_sequence seeds, int64_t first)
    : settings_(std::move(settings)), seeds_(std::move(seeds)) {
  // An empty list stands for one variant with default options, so variants_ is at least 1 and
  // every division by it below has a nonzero divisor.
  if (settings_.variants.empty()) settings_.variants.emplace_back();
  variants_ = static_cast<int64_t>(settings_.variants.size());
  end_ = seeds_.size() * variants_;
  // Claiming, taking and progress all start at `first`, clamped to the items there are: 10 seeds
  // of 3 variants with first 40 gives 30, and nothing is left to make.
  first_ = next_ = taken_ = std::clamp<int64_t>(first, 0, end_);
  start();
}

seed_search::seed_search(search_settings settings, int64_t count) : settings_(std::move(settings)) {
  if (settings_.variants.empty()) settings_.variants.emplace_back();
  variants_ = static_cast<int64_t>(settings_.variants.size());
  // end_ stays 0 here; a fed search ends only with end_feed(), and seed_of() reads fed_seeds_
  // instead of seeds_.
  fed_ = true;
  fed_count_ = count;
  start();
}

void seed_search::start() {
  // The items still to make cap the thread count: jobs 8 with 2 items left starts 2 threads. An
  // unknown fed count leaves jobs alone, and at least 1 thread starts even with nothing left.
  const int64_t most = fed_ ? (fed_count_ >= 0 ? fed_count_ * variants_ : INT64_MAX) : end_ - first_;
  const int threads = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(settings_.jobs, most), 1, 1024));
  // The window has room for 8 results per thread.
  window_.resize(static_cast<size_t>(threads * window_per_job));
  workers_.reserve(static_cast<size_t>(threads));
  for (int k = 0; k < threads; ++k) workers_.emplace_back(&seed_search::work, this);
}

seed_search::~seed_search() { stop(); }

void seed_search::cancel() {
  {
    std::lock_guard lock(mutex_);
    token_.cancel();
  }
  claimable_.notify_all();
  finished_.notify_all();
}

void seed_search::stop() {
  {
    std::lock_guard lock(mutex_);
    token_.cancel();
    stopping_ = true;
  }
  claimable_.notify_all();
  finished_.notify_all();
  // cancel() alone leaves the threads running until their next check; joining here is what lets
  // the members they use be destroyed.
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
}

int64_t seed_search::room() const {
  std::lock_guard lock(mutex_);
  if (!fed_ || fed_ended_) return 0;
  // Enough seeds for every slot of the window, and one more.
  const int64_t ahead = static_cast<int64_t>(window_.size()) / variants_ + 2;
  // Fed seeds not yet fully taken: with fed_base_ 3, 5 seeds in the deque and taken_ 8 of 2
  // variants, 4 are pending.
  const int64_t pending = fed_base_ + static_cast<int64_t>(fed_seeds_.size()) - taken_ / variants_;
  return std::max<int64_t>(0, ahead - pending);
}

void seed_search::feed(int32_t seed) {
  {
    std::lock_guard lock(mutex_);
    fed_seeds_.push_back(seed);
  }
  claimable_.notify_all();
}

void seed_search::end_feed() {
  {
    std::lock_guard lock(mutex_);
    fed_ended_ = true;
  }
  claimable_.notify_all();
  finished_.notify_all();
}

int32_t seed_search::seed_of(int64_t item) const {
  const int64_t index = item / variants_;
  // The seed stays in the deque while any of its variants is untaken, because next() pops only
  // seeds below taken_ / variants_, and a claimed item is never below taken_.
  return fed_ ? fed_seeds_[static_cast<size_t>(index - fed_base_)] : seeds_.seed(index);
}

bool seed_search::claimable() const {
  // Item next_ would go to the slot of item next_ - window size, which must already be taken.
  if (next_ >= taken_ + static_cast<int64_t>(window_.size())) return false;
  if (!fed_) return next_ < end_;
  return next_ / variants_ < fed_base_ + static_cast<int64_t>(fed_seeds_.size());
}

bool seed_search::all_taken() const {
  if (!fed_) return taken_ >= end_;
  return fed_ended_ && taken_ >= (fed_base_ + static_cast<int64_t>(fed_seeds_.size())) * variants_;
}

void seed_search::work() {
  const auto size = static_cast<int64_t>(window_.size());
  for (;;) {
    int64_t item;
    map_options options;
    {
      std::unique_lock lock(mutex_);
      // The last clause wakes idle workers once no item will ever come, so they leave instead of
      // waiting forever.
      claimable_.wait(lock, [&] {
        return stopping_ || token_.cancelled() || claimable() || (fed_ ? fed_ended_ && next_ / variants_ >=
                                                                  fed_base_ + static_cast<int64_t>(fed_seeds_.size())
                                                                          : next_ >= end_);
      });
      // Returning ends this worker's thread.
      if (stopping_ || token_.cancelled() || !claimable()) return;
      item = next_++;
      options = settings_.variants[static_cast<size_t>(item % variants_)];
      // seed_of() reads fed_seeds_, which feed() and next() change, so the seed is read before the
      // lock is let go.
      options.seed = seed_of(item);
    }
    slot s;
    s.item = item;
    try {
      // The map is made without the lock so that workers run in parallel; empty figures count as
      // failing the filter.
      const std::optional<map_figures> figures = figures_of_map_if(options, settings_.filter, &token_);
      // A map left because of a cancel is no result.
      if (token_.cancelled()) return;
      s.passed = figures && settings_.filter.passes(*figures);
      s.record.seed = options.seed;
      s.record.variant = static_cast<int>(item % variants_);
      if (s.passed) {
        s.record.figures = *figures;
        s.record.map = map_name(options);
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        // Only the first failure is kept, for next() to rethrow; stopping_ makes every other
        // worker leave at its next wait.
        if (!failure_) failure_ = std::current_exception();
        stopping_ = true;
      }
      finished_.notify_all();
      claimable_.notify_all();
      return;
    }
    bool first_waited;
    {
      std::lock_guard lock(mutex_);
      window_[static_cast<size_t>(item % size)] = std::move(s);
      // Only a result at the head of the order lets next() take anything, so other results wake no
      // one.
      first_waited = item == taken_;
    }
    if (first_waited) finished_.notify_all();
  }
}

bool seed_search::better(const search_record& a, const search_record& b) const {
  const double va = figure_value(*settings_.by, a.figures), vb = figure_value(*settings_.by, b.figures);
  // Ties fall to the smaller seed and then the smaller name, a total order, so the best records do
  // not depend on which worker finished first.
  if (va != vb) return settings_.lowest_first ? va < vb : va > vb;
  return a.seed != b.seed ? a.seed < b.seed : a.map < b.map;
}

void seed_search::rank(search_record&& record) {
  best_.push_back(std::move(record));
  const auto top = static_cast<size_t>(settings_.top);
  // Records are cut back only now and then: with top 10, at 1044 records nth_element moves the 10
  // best to the front and the rest are dropped.
  if (best_.size() >= 2 * top + 1024) {
    std::nth_element(best_.begin(), best_.begin() + static_cast<std::ptrdiff_t>(top), best_.end(),
                     [this](const search_record& a, const search_record& b) { return better(a, b); });
    best_.resize(top);
  }
}

void seed_search::finish_ranking() {
  // The full sort puts the kept records in handing-out order; ranked_ then makes next() serve them
  // from best_.
  std::sort(best_.begin(), best_.end(), [this](const search_record& a, const search_record& b) { return better(a, b); });
  if (best_.size() > static_cast<size_t>(settings_.top)) best_.resize(static_cast<size_t>(settings_.top));
  ranked_ = true;
}

search_progress seed_search::progress_locked() const {
  search_progress p;
  p.done = taken_ - first_;
  // An unknown fed count becomes known once end_feed() is called.
  p.total = fed_ ? (fed_count_ >= 0 ? fed_count_ * variants_ : (fed_ended_ ? (fed_base_ + static_cast<int64_t>(fed_seeds_.size())) * variants_ : -1))
                 : end_ - first_;
  p.passed = passed_;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // 600 maps of 3 variants in 10 s gives 20 seeds per second.
  if (elapsed > 0) p.seeds_per_second = static_cast<double>(p.done) / static_cast<double>(variants_) / elapsed;
  return p;
}

search_progress seed_search::progress() const {
  std::lock_guard lock(mutex_);
  return progress_locked();
}

seed_search::checkpoint seed_search::snapshot() const {
  std::lock_guard lock(mutex_);
  checkpoint c;
  c.taken = taken_;
  if (settings_.top > 0) {
    // best_ may hold up to 2 * top + 1023 unsorted records, so a sorted and truncated copy is
    // taken and best_ is left as it is.
    c.best = best_;
    std::sort(c.best.begin(), c.best.end(), [this](const search_record& a, const search_record& b) { return better(a, b); });
    if (c.best.size() > static_cast<size_t>(settings_.top)) c.best.resize(static_cast<size_t>(settings_.top));
  }
  return c;
}

seed_search::step seed_search::next(search_record& out, std::chrono::milliseconds wait) {
  const auto size = static_cast<int64_t>(window_.size());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(mutex_);
  // Tells the progress callback, without the lock, when one is due.
  auto report = [&](bool final) {
    if (!settings_.on_progress || final_reported_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - reported_ < settings_.progress_every) return;
    reported_ = now;
    // After the final report, no other report is made.
    final_reported_ = final;
    const search_progress p = progress_locked();
    lock.unlock();
    settings_.on_progress(p);
    lock.lock();
  };
  for (;;) {
    if (failure_) std::rethrow_exception(failure_);
    if (token_.cancelled()) return step::cancelled;
    if (ranked_) {
      if (handed_ >= best_.size()) return step::done;
      out = best_[handed_++];
      return step::record;
    }
    bool took = false;
    // A slot whose item equals taken_ holds that item's result; taking stops at the first one not
    // yet finished.
    while (window_[static_cast<size_t>(taken_ % size)].item == taken_ && !all_taken()) {
      slot& s = window_[static_cast<size_t>(taken_ % size)];
      ++taken_;
      took = true;
      if (fed_)
        while (fed_base_ < taken_ / variants_ && !fed_seeds_.empty()) {
          fed_seeds_.pop_front();
          ++fed_base_;
        }
      if (!s.passed) continue;
      ++passed_;
      if (settings_.top > 0) {
        rank(std::move(s.record));
        continue;
      }
      out = std::move(s.record);
      claimable_.notify_all();
      report(false);
      return step::record;
    }
    // Taking freed slots, so workers blocked on a full window may claim again.
    if (took) claimable_.notify_all();
    // The callback may have released the lock in report(), so cancellation is checked again after
    // it.
    if (all_taken()) {
      report(true);
      if (token_.cancelled()) return step::cancelled;
      if (settings_.top > 0) {
        finish_ranking();
        continue;
      }
      return step::done;
    }
    report(false);
    if (fed_ && !fed_ended_) {
      const int64_t ahead = size / variants_ + 2;
      // Same test as room() > 0: the caller should feed before waiting.
      if (fed_base_ + static_cast<int64_t>(fed_seeds_.size()) - taken_ / variants_ < ahead) return step::hungry;
    }
    // Any wake-up loops back to take what finished; only a timeout with the head still unfinished
    // returns waiting.
    if (finished_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (failure_) std::rethrow_exception(failure_);
      if (token_.cancelled()) return step::cancelled;
      if (window_[static_cast<size_t>(taken_ % size)].item != taken_ && !all_taken()) return step::waiting;
    }
  }
}

}  // namespace vormap
