// The seed search engine against the plain way: every map's figures made one
// by one, filtered and sorted; fed seeds, their bounded read-ahead, and
// cancelling from another thread.
#include "search/seed_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "search/seed_figures.h"

namespace vormap {
namespace {

using namespace std::chrono_literals;

// A sanitizer makes each map several times slower, and a stop waits for the
// stage a worker is in.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr auto stop_within = 2000ms;
#else
constexpr auto stop_within = 500ms;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto stop_within = 2000ms;
#else
constexpr auto stop_within = 500ms;
#endif

std::vector<map_options> two_variants() {
  map_options north;
  north.lake = lake_edge::north;
  return {map_options{}, north};
}

// Every record of `search`, in the order it hands them out.
std::vector<search_record> drain(seed_search& search) {
  std::vector<search_record> records;
  for (;;) {
    search_record r;
    const seed_search::step step = search.next(r, 1s);
    if (step == seed_search::step::record) records.push_back(r);
    if (step == seed_search::step::done || step == seed_search::step::cancelled) return records;
  }
}

std::string describe(const std::vector<search_record>& records) {
  std::string text;
  for (const search_record& r : records) text += r.map + " " + std::to_string(r.figures.fairness) + "\n";
  return text;
}

// The plain search: each seed's variants one after another, their whole
// figures filtered, then ranked by a plain sort.
std::vector<search_record> plain_search(const std::vector<int32_t>& seeds, const search_settings& s) {
  std::vector<search_record> records;
  for (int32_t seed : seeds)
    for (size_t v = 0; v < s.variants.size(); ++v) {
      map_options options = s.variants[v];
      options.seed = seed;
      const map_figures figures = figures_of_map(options);
      if (s.filter.passes(figures)) records.push_back({seed, static_cast<int>(v), map_name(options), figures});
    }
  if (s.top > 0) {
    std::stable_sort(records.begin(), records.end(), [&](const search_record& a, const search_record& b) {
      const double va = figure_value(*s.by, a.figures), vb = figure_value(*s.by, b.figures);
      if (va != vb) return s.lowest_first ? va < vb : va > vb;
      return a.seed != b.seed ? a.seed < b.seed : a.map < b.map;
    });
    records.resize(std::min<size_t>(records.size(), static_cast<size_t>(s.top)));
  }
  return records;
}

TEST(SeedSearch, RecordsAreThoseOfThePlainSearchInRangesAndFed) {
  struct row {
    const char* where;
    int64_t top;
    const char* by;
  };
  // Several variants, an early-stopping filter, ranking with ties (the
  // land share repeats; mean_height ties less), lowest first.
  const row rows[] = {
      {"fairness < 0.2 or green_water_percent > 20", 0, nullptr},
      {nullptr, 5, "-land_percent"},
      {"fairness > 0.1", 4, "fairness"},
  };
  const std::vector<int32_t> seeds = {-3, -2, -1, 0, 1, 2, 3, 4, 5};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.where ? r.where : "-") + " top " + std::to_string(r.top));
    search_settings s;
    s.variants = two_variants();
    std::string error;
    if (r.where) {
      ASSERT_TRUE(s.filter.parse(r.where, error)) << error;
    }
    s.top = r.top;
    if (r.by) {
      s.lowest_first = r.by[0] == '-';
      s.by = find_figure(r.by + (s.lowest_first ? 1 : 0));
    }
    s.jobs = 2;
    const std::vector<search_record> expected = plain_search(seeds, s);

    seed_search ranged(s, seed_sequence({{-3, 5}}));
    EXPECT_EQ(describe(drain(ranged)), describe(expected));

    // The same seeds fed one by one, as much as the search takes.
    seed_search fed(s, static_cast<int64_t>(seeds.size()));
    std::vector<search_record> got;
    size_t given = 0;
    for (bool over = false; !over;) {
      while (given < seeds.size() && fed.room() > 0) fed.feed(seeds[given++]);
      if (given == seeds.size()) fed.end_feed();
      search_record rec;
      const seed_search::step step = fed.next(rec, 1s);
      if (step == seed_search::step::record) got.push_back(rec);
      over = step == seed_search::step::done;
    }
    EXPECT_EQ(describe(got), describe(expected));
    EXPECT_EQ(fed.progress().done, static_cast<int64_t>(seeds.size() * 2));
  }
}

// Seeds fed without end (one seed again and again) are read only a few maps
// per thread ahead of the records handed out.
TEST(SeedSearch, FedSeedsAreReadAheadOnlyAFewMaps) {
  search_settings s;
  s.jobs = 2;
  seed_search search(s);
  int64_t fed = 0, records = 0;
  while (records < 40) {
    while (search.room() > 0) {
      search.feed(5);
      ++fed;
    }
    EXPECT_LE(fed - records, 2 * 8 + 2) << "after " << records << " records";
    search_record r;
    if (search.next(r, 1s) == seed_search::step::record) {
      EXPECT_EQ(r.map, "5");
      ++records;
    }
  }
}

// A stop from another thread ends a ranked search (which hands out nothing
// until its end) and a search of many variants within a fraction of a
// second, and stop() then finds no worker busy.
TEST(SeedSearch, CancelFromAnotherThreadEndsAnySearchAtOnce) {
  for (const bool ranked : {true, false}) {
    search_settings s;
    s.jobs = 2;
    if (ranked) {
      s.top = 3;
      s.by = find_figure("fairness");
    } else {
      for (int k = 0; k < 200; ++k) {
        map_options v;
        v.water = 0.5 + k * 0.005;
        s.variants.push_back(v);
      }
    }
    std::atomic<int64_t> reports{0};
    s.on_progress = [&](const search_progress& p) {
      EXPECT_LE(p.done, p.total);
      ++reports;
    };
    s.progress_every = 10ms;
    seed_search search(s, seed_sequence({{1, 100000}}));
    std::atomic<std::chrono::steady_clock::rep> cancelled_at{0};
    std::thread stopper([&] {
      std::this_thread::sleep_for(500ms);
      cancelled_at = std::chrono::steady_clock::now().time_since_epoch().count();
      search.cancel();
    });
    seed_search::step step;
    search_record r;
    while ((step = search.next(r, 20ms)) != seed_search::step::cancelled) ASSERT_NE(step, seed_search::step::done);
    search.stop();
    const auto stopped = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    const std::chrono::steady_clock::duration took(stopped - cancelled_at.load());
    EXPECT_LT(took, stop_within) << (ranked ? "ranked" : "many variants");
    EXPECT_GT(reports.load(), 0);
    EXPECT_EQ(search.progress().total, ranked ? 100000 : 100000 * 200);
  }
}

}  // namespace
}  // namespace vormap
