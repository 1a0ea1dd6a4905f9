// vxltool search's command line: the seeds, the map options, the filter,
// ranking, shards and output it names, and the signature a resumed search
// must agree on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maptools/map_figures.h"
#include "search/figure_filter.h"
#include "search/seed_list.h"
#include "search/variant_options.h"
#include "vormap/vormap.h"

namespace vormap {

inline constexpr int64_t max_search_top = 1'000'000;

enum class record_format { jsonl, csv };

struct search_options {
  std::string seeds_text;
  std::vector<seed_range> ranges;
  std::string where_text;
  figure_filter filter;
  int64_t top = 0;
  const figure_descriptor* by = nullptr;
  bool lowest_first = false;  // --by -FIGURE
  int jobs = 0;               // 0: one per processor
  int64_t shard = 0, shards = 1;
  record_format format = record_format::jsonl;
  std::string output;  // empty: standard output
  bool resume = false;
  variant_options variant;            // --lake ... --hills, --variant
  std::vector<map_options> variants;  // made of each seed, at least one
  bool named = false;                 // records name their map: a variant is not the specified map
};


// Reads the arguments after the command name. False with a one-line reason
// for a bad command line.
bool parse_search_arguments(const std::vector<std::string>& args, search_options& o, std::string& error);

// What a resumed search must agree on with the one it goes on with, as one
// line.
std::string search_signature(const search_options& o);

}  // namespace vormap
