/*
 * Finishes the terrain in the order add_relief_and_color calls its steps. Three noise layers of
 * relief are mixed into `elevation`, and the result is truncated into column heights and solid
 * voxels. Three more layers then perturb `elevation` at twice their sum, and each column gets one
 * colour word from its height and slope. Both noise passes reuse work_field and layer_field, so
 * they run one after the other. With grids sent elsewhere, no voxels or colours are written, and a
 * non-symmetric map only draws its perturbation, keeping the z values for elevation_at to rebuild
 * single columns.
 */
#include "generator/terrain/relief_and_coloring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "generator/random/noise_layer.h"
#include "generator/terrain/base_terrain.h"
#include "generator/terrain/height_fields.h"
#include "generator/terrain/variant_shaping.h"
#include "util/parallel_for.h"
#include "world/voxel_world.h"

namespace vormap {

namespace {

// A layer of the relief or perturbation noise: frequency, low, high.
struct noise_layer_spec {
  int32_t frequency;
  float low, high;
};
// bare_heights_of_rows reads this same table, so a change here moves the stage and its forecast
// together.
constexpr noise_layer_spec relief_layers[3] = {{64, -0.5f, 0.5f}, {128, 0, 1}, {256, -1, 0}};
// Summed by fill_three_layers for the whole field and by elevation_at for one column; both add the
// layers in the same order so the floats agree.
constexpr noise_layer_spec perturbation_layers[3] = {{32, 0, 1}, {128, 0, 0.2f}, {256, 0, 1.0f / 12}};

// Three layers summed into `work_field` in add_scaled_field's order, each
// with its z drawn just before it is filled.
void fill_three_layers(generator_context& ctx, const noise_layer_spec (&l)[3]) {
  const int t = ctx.threads;
  // Layer 0 goes straight into work_field, and layers 1 and 2 pass through layer_field and are
  // added at scale 1: three draws per call, in layer order.
  fill_noise_layer(ctx.work_field, l[0].frequency, l[0].frequency, draw_noise_z(ctx.random), l[0].low, l[0].high, t);
  for (int k = 1; k < 3; ++k) {
    fill_noise_layer(ctx.layer_field, l[k].frequency, l[k].frequency, draw_noise_z(ctx.random), l[k].low,
                     l[k].high, t);
    add_scaled_field(ctx.work_field, ctx.layer_field, 1, t);
  }
}

// Element i of mix_relief: elevation e given the relief w.
float relief_mixed(float e, float w) {
  const double ev = e;
  const double m = smoothstep(static_cast<float>(1 - ev * 0.25));
  // The relief's weight is m * 0.5 + 0.5; for example e = 8, w = 1 gives 8 + 0.5 = 8.5.
  return static_cast<float>((m * 0.5 + 0.5) * w + ev);
}

// Truncates toward zero, then clamps: -0.7 and 0.9 both give 0, and 3.9 gives 3. A height of 0 is
// what color_columns reads as water.
int32_t extruded_height(float e) { return std::max(static_cast<int32_t>(e), 0); }

}  // namespace

// The per-column stages below touch only their own column (colouring reads
// the neighbours' elevation, which nothing writes meanwhile), so blocks of
// columns run on parallel_for's threads with the same result.
constexpr int64_t columns_per_block = 16 * world_size;

void mix_relief(generator_context& ctx) {
  height_field& elevation = ctx.elevation;
  const height_field& work_field = ctx.work_field;
  parallel_for(ctx.threads, 0, world_columns, [&](int64_t lo, int64_t hi) {
    for (auto i = static_cast<int>(lo); i < hi; ++i) elevation[i] = relief_mixed(elevation[i], work_field[i]);
  }, columns_per_block);
}

void extrude_columns(generator_context& ctx) {
  const height_field& elevation = ctx.elevation;
  voxel_world& world = ctx.world;
  parallel_for(ctx.threads, 0, world_columns, [&](int64_t lo, int64_t hi) {
    for (auto i = static_cast<int>(lo); i < hi; ++i) {
      const int32_t h = extruded_height(elevation[i]);
      world.column_height[i] = h;
      // With grids elsewhere only column_height is written, and voxel_solid stays as it was.
      if (ctx.grids_elsewhere != nullptr) continue;
      // Voxels 0..h are solid, so height 0 still has one solid voxel.
      const int solid = std::min(h + 1, world_height);
      uint8_t* column = world.voxel_solid.data() + static_cast<size_t>(i) * world_height;
      std::memset(column, 1, static_cast<size_t>(solid));
      std::memset(column + solid, 0, static_cast<size_t>(world_height - solid));
    }
  }, columns_per_block);
}

namespace {

double clamp_unit(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

uint32_t column_color(float e, float e_row_before, float e_column_before, bool water) {
  const double E = e;
  // (E - 4) * 0.05 runs from 0 at E = 4 to 1 at E = 24, the span over which land moves from (144,
  // 160, 104) toward (220, 220, 220).
  const float altitude_input = static_cast<float>((E - 4) * static_cast<double>(0.05f));
  const float dx = static_cast<float>(E - e_row_before);
  const double dy = E - e_column_before;
  // g is the squared slope against the previous row and column; s = smoothstep(0.625 g) pulls land
  // toward grey 120 as it steepens.
  const float g = static_cast<float>(static_cast<double>(dx) * dx + dy * dy);
  const float a = static_cast<float>(smoothstep(altitude_input));
  const float s = static_cast<float>(smoothstep(static_cast<float>(g * 0.625)));
  // The light comes from (-0.6, 0, 0.8): slopes rising with the row face it.
  const double light = clamp_unit((dx * 0.6 + 0.8) / std::sqrt(g + 1.0));
  // Flat ground (dx = 0, g = 0) gets light 0.8 and shade 0.3 + 0.56 = 0.86; shade never drops
  // below 0.3.
  const double shade = light * static_cast<double>(0.7f) + 0.3;

  int32_t R, G, B;
  double L;
  if (!water) {
    const auto r0 = static_cast<int32_t>(a * 76.0 + 144);
    const auto g0 = static_cast<int32_t>(a * 60.0 + 160);
    const auto b0 = static_cast<int32_t>(a * 116.0 + 104);
    R = static_cast<int32_t>((120 - r0) * static_cast<double>(s) + r0);
    G = static_cast<int32_t>((120 - g0) * static_cast<double>(s) + g0);
    B = static_cast<int32_t>((120 - b0) * static_cast<double>(s) + b0);
    L = shade;
  } else {
    // w runs from 1 at E = -0.5, giving (130, 170, 200), to 0 at E = 2.5, giving the land base
    // (144, 160, 104).
    const double w = clamp_unit(1 - (E + 0.5) * (1.0 / 3));
    R = static_cast<int32_t>(144 - 14 * w);
    G = static_cast<int32_t>(10 * w + 160);
    B = static_cast<int32_t>(96 * w + 104);
    L = 1;
  }
  const auto r = static_cast<uint32_t>(R * L);
  const auto gr = static_cast<uint32_t>(G * L);
  const auto b = static_cast<uint32_t>(B * L);
  return make_color(r, gr, b);
}

void color_columns(generator_context& ctx) {
  const height_field& elevation = ctx.elevation;
  voxel_world& world = ctx.world;
  // Blocks here count rows: columns_per_block / world_size is 16 rows.
  parallel_for(ctx.threads, 0, world_size, [&](int64_t first_row, int64_t end_row) {
    for (auto x = static_cast<int>(first_row); x < end_row; ++x) {
      const int row_before = (x - 1) & 511;
      for (int y = 0; y < world_size; ++y) {
        const int i = column_index(x, y);
        const uint32_t color =
            column_color(elevation[i], elevation[column_index(row_before, y)],
                          elevation[column_index(x, (y - 1) & 511)], world.column_height[i] == 0);
        std::fill_n(world.voxel_color.begin() + i * world_height, world_height, color);
      }
    }
  }, columns_per_block / world_size);
}

float elevation_at(const generator_context& ctx, int x, int y) {
  const int i = column_index(x, y);
  // Only non-symmetric maps leave the perturbation pending, so no make_symmetric step needs
  // repeating here.
  if (!ctx.perturbation_pending) return ctx.elevation[i];
  // The sums of fill_perturbation_noise and add_scaled_field, in their order.
  const noise_layer_spec* l = perturbation_layers;
  float work = noise_layer_value(x, y, l[0].frequency, l[0].frequency, ctx.perturbation_z[0], l[0].low, l[0].high);
  for (int k = 1; k < 3; ++k) {
    const float layer =
        noise_layer_value(x, y, l[k].frequency, l[k].frequency, ctx.perturbation_z[k], l[k].low, l[k].high);
    work = scaled_sum(work, layer, 1.0);
  }
  // Twice the layers' sum, as add_scaled_field(elevation, work_field, 2) adds it in the full
  // stage.
  return scaled_sum(ctx.elevation[i], work, 2.0);
}

void bare_heights_of_rows(const generator_context& ctx, std::span<const int> rows, int32_t* heights) {
  // The stage's first three draws, on a copy of the generator.
  random_generator random = ctx.random;
  const size_t n = rows.size() * world_size;
  thread_local std::vector<float> work, layer;
  work.resize(n);
  layer.resize(n);
  for (int k = 0; k < 3; ++k) {
    const noise_layer_spec& l = relief_layers[k];
    const float z = draw_noise_z(random);
    // work and layer hold listed row r at r * world_size + y, not at the map's own index.
    fill_noise_rows(rows, l.frequency, l.frequency, z, l.low, l.high, k == 0 ? work.data() : layer.data());
    if (k > 0)
      for (size_t i = 0; i < n; ++i) work[i] = scaled_sum(work[i], layer[i], 1.0);
  }
  const double hills = ctx.variant.hills;
  for (size_t r = 0; r < rows.size(); ++r) {
    const float* e = ctx.elevation.data() + column_index(rows[r], 0);
    for (int y = 0; y < world_size; ++y) {
      float w = work[r * world_size + static_cast<size_t>(y)];
      // Scaled about base 0 as scale_heights does in the stage. make_symmetric is not repeated
      // here, which is why symmetric maps are excluded.
      if (hills != 1.0) w = scaled_height(w, hills, 0.0);
      heights[column_index(rows[r], y)] = extruded_height(relief_mixed(e[y], w));
    }
  }
}

void add_relief_and_color(generator_context& ctx) {
  fill_three_layers(ctx, relief_layers);
  if (ctx.variant.hills != 1.0) scale_heights(ctx.work_field, ctx.variant.hills, 0.0);
  // The noise of a symmetric map is symmetric too, so every step after it
  // keeps the map symmetric.
  make_symmetric(ctx.variant, ctx.work_field);
  mix_relief(ctx);
  // Heights are fixed before the perturbation, so column_height follows the unperturbed elevation,
  // while colours and elevation_at use the perturbed one.
  extrude_columns(ctx);
  if (ctx.grids_elsewhere != nullptr && ctx.variant.symmetry == 0) {
    // Without colours, only the vegetation reads the perturbed elevation, at
    // a few columns of its sites: elevation_at makes those alone.
    for (float& z : ctx.perturbation_z) z = draw_noise_z(ctx.random);
    ctx.perturbation_pending = true;
    return;
  }
  fill_three_layers(ctx, perturbation_layers);
  make_symmetric(ctx.variant, ctx.work_field);
  add_scaled_field(ctx.elevation, ctx.work_field, 2, ctx.threads);
  // A symmetric map with grids elsewhere still gets the perturbed elevation, but no colours.
  if (ctx.grids_elsewhere == nullptr) color_columns(ctx);
}

}  // namespace vormap
