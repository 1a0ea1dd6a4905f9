#include "search/seed_figures.h"

#include <vormap/vormap.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "api/map_state.h"
#include "generator/generate_map.h"
#include "generator/generator_context.h"
#include "generator/terrain/relief_and_coloring.h"
#include "generator/vegetation/place_vegetation.h"

namespace vormap {

namespace {

// One thread per map: the search keeps the processors busy with whole maps,
// which costs less than sharing each map out.
map make_map(map_options options) {
  options.debug = false;
  options.threads = 1;
  return generate(options);
}

// The voxels the vegetation adds, column by column, kept between maps: a
// mask per column and, for the few columns it reaches, their 64 colours.
class vegetation_columns final : public span_sink {
 public:
  vegetation_columns() : masks_(world_columns, 0), slots_(world_columns, -1) {}

  void fill(int x, int y, int z_low, int z_high, uint32_t color) override {
    if (z_low > z_high) return;
    const int c = column_index(x, y);
    if (slots_[c] < 0) {
      slots_[c] = static_cast<int32_t>(touched_.size());
      touched_.push_back(c);
      colors_.resize(touched_.size() * world_height, 0);
    }
    uint32_t* column = colors_.data() + static_cast<size_t>(slots_[c]) * world_height;
    for (int z = z_low; z <= z_high; ++z) {
      masks_[c] |= uint64_t{1} << z;
      column[z] = color;
    }
  }

  // The figures of the map whose terrain heights are `heights`.
  map_figures figures(const std::array<int32_t, world_columns>& heights) {
    thread_local std::vector<uint64_t> solid(world_columns);
    for (int c = 0; c < world_columns; ++c) {
      // The extrusion makes voxels 0..h solid, at most the whole column.
      const int n = heights[c] + 1;
      solid[c] = (n >= world_height ? ~uint64_t{0} : (uint64_t{1} << n) - 1) | masks_[c];
    }
    return figures_of_columns(solid, slots_, colors_);
  }

  // Back to no vegetation, touching only what the last map touched.
  void clear() {
    for (const int c : touched_) {
      masks_[c] = 0;
      slots_[c] = -1;
    }
    touched_.clear();
    colors_.clear();
  }

 private:
  std::vector<uint64_t> masks_;
  std::vector<int32_t> slots_;
  std::vector<int> touched_;
  std::vector<uint32_t> colors_;
};

// The rows of both start areas, whose bare heights tell the early test.
std::vector<int> start_area_rows() {
  std::vector<int> rows;
  for (const start_area* a : {&blue_area, &green_area})
    for (int x = a->x_first; x <= a->x_last; ++x) rows.push_back(x);
  return rows;
}

// The vegetation's reach in maps of `variant`, kept per thread for the few
// variants a search makes of each seed.
const std::vector<bool>& reach_of(const map_variant& variant) {
  thread_local std::vector<std::pair<map_variant, std::vector<bool>>> kept;
  for (const auto& [v, reach] : kept)
    if (v == variant) return reach;
  if (kept.size() >= 16) kept.erase(kept.begin());
  kept.emplace_back(variant, vegetation_reach(variant));
  return kept.back().second;
}

// What the start areas' bare terrain tells of the figures of the map that
// `ctx` has come as far as shape_terrain with (not a symmetric one).
figure_bounds bounds_before_relief(const generator_context& ctx) {
  static const std::vector<int> rows = start_area_rows();
  thread_local std::vector<int32_t> heights(world_columns);
  bare_heights_of_rows(ctx, rows, heights.data());
  return start_area_bounds(heights, reach_of(ctx.variant));
}

// The early test of figures_of_map_if: false when the map's figures surely
// fail `filter`. It costs some tenth of a map, so a thread that finds it
// stops few of its maps (a filter most maps pass, or one on figures of the
// whole map) tries it only now and then; that changes no result.
class early_test {
 public:
  explicit early_test(const figure_filter* filter = nullptr) : filter_(filter) {}

  bool may_pass(const generator_context& ctx, const figure_filter& filter) {
    if (&filter != filter_) *this = early_test{&filter};
    ++seen_;
    if (tried_ >= 64 && stopped_ * 8 < tried_ && seen_ % 64 != 0) return true;
    ++tried_;
    if (filter.may_pass(bounds_before_relief(ctx))) return true;
    ++stopped_;
    return false;
  }

 private:
  const figure_filter* filter_;  // the filter these counts are of
  long seen_ = 0, tried_ = 0, stopped_ = 0;
};

// The map of `options` without its grids, into the thread's vegetation
// columns; `go_on` as generate_map takes it.
template <class GoOn>
std::optional<map_figures> figures_without_grids(const map_options& options, GoOn go_on) {
  const std::string problem = check_map_options(options);
  if (!problem.empty()) throw std::invalid_argument(problem);
  // The figures need the column heights and the vegetation, not the 80 MiB
  // of voxel grids: the map is made without them, and what it does use is
  // kept for the thread's next map (only its column heights are written;
  // the grids' pages are never touched).
  thread_local std::unique_ptr<voxel_world> world = voxel_world::create();
  thread_local vegetation_columns vegetation;
  vegetation.clear();
  auto ctx = std::make_unique<generator_context>(*world, options.seed, false, 1, detail::variant_of(options));
  ctx->grids_elsewhere = &vegetation;
  if (!generate_map(*ctx, go_on)) return std::nullopt;
  return vegetation.figures(world->column_height);
}

}  // namespace

map_figures figures_of_map(const map_options& options) {
  return *figures_without_grids(options, [](const generator_context&) { return true; });
}

std::optional<map_figures> figures_of_map_if(const map_options& options, const figure_filter& filter,
                                             const cancel_token* stop) {
  thread_local early_test test;
  return figures_without_grids(options, [&](const generator_context& ctx) {
    if (stop != nullptr && stop->cancelled()) return false;
    // A symmetric map's relief is shared between partner columns, which the
    // bare heights do not follow.
    return filter.empty() || ctx.variant.symmetry != 0 || test.may_pass(ctx, filter);
  });
}

figure_bounds early_bounds_of_map(const map_options& options) {
  if (options.symmetry != map_symmetry::none) return unknown_figures();
  figure_bounds bounds;
  figures_without_grids(options, [&](const generator_context& ctx) {
    bounds = bounds_before_relief(ctx);
    return false;
  });
  return bounds;
}

map_figures figures_of_whole_map(const map_options& options) {
  const map m = make_map(options);
  return figures_of_grids(m.solid_voxels(), m.voxel_colors());
}

map_figures figures_of_seed(int32_t seed) {
  map_options options;
  options.seed = seed;
  return figures_of_map(options);
}

void make_map_alone(int32_t seed) {
  map_options options;
  options.seed = seed;
  make_map(options);
}

}  // namespace vormap
