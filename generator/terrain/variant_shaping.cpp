#include "generator/terrain/variant_shaping.h"

#include <algorithm>
#include <memory>

#include "generator/terrain/valley_shaping.h"
#include "util/parallel_for.h"

namespace vormap {

namespace {

// Columns on each side of the middle line over which a symmetric map eases
// from its kept half to the mean of the two halves.
constexpr double seam_band = 24.0;

}  // namespace

column_point design_point(const map_variant& variant, int x, int y) {
  switch (variant.lake_turns & 3) {
    case 1: return {511 - y, x};
    case 2: return {511 - x, 511 - y};
    case 3: return {y, 511 - x};
    default: return {x, y};
  }
}

column_point symmetric_partner(const map_variant& variant, int x, int y) {
  switch (variant.symmetry) {
    case 1: return {511 - x, y};
    case 2: return {511 - x, 511 - y};
    default: return {x, y};
  }
}

bool in_kept_half(const map_variant& variant, int x) { return variant.keep_green ? x >= 256 : x <= 255; }

namespace {

template <typename Grid>
void turn_grid(const map_variant& variant, Grid& grid) {
  auto turned = std::make_unique<Grid>();
  for (int x = 0; x < world_size; ++x)
    for (int y = 0; y < world_size; ++y) {
      const column_point d = design_point(variant, x, y);
      (*turned)[column_index(x, y)] = grid[column_index(d.x, d.y)];
    }
  grid = *turned;
}

}  // namespace

void turn_design(generator_context& ctx) {
  if ((ctx.variant.lake_turns & 3) == 0) return;
  turn_grid(ctx.variant, ctx.elevation);
  turn_grid(ctx.variant, ctx.water_grid);
}

void make_water_symmetric(const map_variant& variant, std::array<uint8_t, world_columns>& water_grid) {
  if (variant.symmetry == 0) return;
  // Mirrored with the lake on a y edge, the river runs parallel to the middle
  // line and may lie wholly in the dropped half.
  const bool fold = variant.symmetry == 1 && (variant.lake_turns & 1) != 0;
  const int first = variant.keep_green ? 256 : 0;
  for (int x = first; x < first + 256; ++x)
    for (int y = 0; y < world_size; ++y) {
      const column_point p = symmetric_partner(variant, x, y);
      uint8_t& kept = water_grid[column_index(x, y)];
      uint8_t& other = water_grid[column_index(p.x, p.y)];
      const uint8_t water = kept != 0 || (fold && other != 0) ? 1 : 0;
      kept = water;
      other = water;
    }
}

void shape_symmetric_valleys(generator_context& ctx) {
  water_distances(ctx.water_grid, valley_reach);
  const map_variant& variant = ctx.variant;
  const auto& water_grid = ctx.water_grid;
  height_field& elevation = ctx.elevation;
  const bool turned_along_rows = variant.symmetry == 2 && (variant.lake_turns & 1) != 0;
  parallel_for(ctx.threads, 0, world_size, [&](int64_t first_row, int64_t end_row) {
    for (auto x = static_cast<int>(first_row); x < end_row; ++x)
      for (int y = 0; y < world_size; ++y) {
        const int i = column_index(x, y);
        if (water_grid[i] > valley_reach) continue;
        const column_point kept = in_kept_half(variant, x) ? column_point{x, y} : symmetric_partner(variant, x, y);
        int row = design_point(variant, kept.x, kept.y).x;
        // Turned with the lake on a y edge, the design's rows run along the
        // middle line one way in the kept half and the other way in its copy:
        // the band follows the nearer lake edge, alike on both sides of it.
        if (turned_along_rows) row = std::max(row, 511 - row);
        elevation[i] = static_cast<float>(valley_keep(row, water_grid[i]) * elevation[i]);
      }
  }, 32);
}

void make_symmetric(const map_variant& variant, height_field& field) {
  if (variant.symmetry == 0) return;
  const int first = variant.keep_green ? 256 : 0;
  for (int x = first; x < first + 256; ++x) {
    // Distance of the column's centre from the line x = 255.5.
    const double d = variant.keep_green ? x - 255.5 : 255.5 - x;
    const double w = 0.5 + 0.5 * smoothstep(static_cast<float>(d / seam_band));
    for (int y = 0; y < world_size; ++y) {
      const column_point p = symmetric_partner(variant, x, y);
      const double own = field[column_index(x, y)];
      const double other = field[column_index(p.x, p.y)];
      const auto value = static_cast<float>(w * own + (1 - w) * other);
      field[column_index(x, y)] = value;
      field[column_index(p.x, p.y)] = value;
    }
  }
}

void scale_heights(height_field& field, double factor, double base) {
  for (float& e : field) e = scaled_height(e, factor, base);
}

}  // namespace vormap
