#include "generator/terrain/base_terrain.h"

#include <algorithm>
#include <limits>

#include "generator/random/noise_layer.h"
#include "generator/random/random.h"
#include "generator/terrain/height_fields.h"
#include "util/parallel_for.h"

namespace vormap {

namespace {

constexpr double one_ninth = 1.0f / 9;

// Shifts the running sum by a random wrapped offset, then adds a new octave
// on top of it and leaves the sum in `elevation`.
void add_shifted_octave(generator_context& ctx, int32_t frequency, float high) {
  const uint32_t col_shift = ctx.random.u32();
  const uint32_t row_shift = ctx.random.u32();
  shift_copy_field(ctx.work_field, ctx.elevation, row_shift, col_shift);
  const float z = draw_noise_z(ctx.random);
  fill_noise_layer(ctx.elevation, frequency, frequency, z, 0, high, ctx.threads);
  add_scaled_field(ctx.work_field, ctx.elevation, 1, ctx.threads);
  ctx.elevation = ctx.work_field;
}

// One element of the blend: the octave terrain e and the second terrain w
// in a row of weight p.
float blended_height(float e, float w, double p) {
  const double ev = e;
  return static_cast<float>(((w - ev) * p + ev) + 1.5);
}

}  // namespace

float draw_noise_z(random_generator& random) { return static_cast<float>(random.unit() * 64); }

double blend_weight(int x) {
  const int k = x / 32;
  const double t = (x % 32) / 32.0;
  return (t * (blend_profile[k + 1] - blend_profile[k]) + blend_profile[k]) * one_ninth;
}

void blend_base_terrains(generator_context& ctx) {
  for (int x = 0; x < world_size; ++x) {
    const double p = blend_weight(x);
    float* e = ctx.elevation.data() + column_index(x, 0);
    const float* w = ctx.work_field.data() + column_index(x, 0);
    for (int y = 0; y < world_size; ++y) e[y] = blended_height(e[y], w[y], p);
  }
}

void build_base_terrain_plain(generator_context& ctx) {
  ctx.random.unit();  // discarded
  const int t = ctx.threads;

  fill_noise_layer(ctx.elevation, 2, 2, draw_noise_z(ctx.random), 0, 20, t);
  add_shifted_octave(ctx, 4, 20);
  add_shifted_octave(ctx, 8, 16);
  add_shifted_octave(ctx, 16, 14);

  fill_noise_layer(ctx.work_field, 8, 8, draw_noise_z(ctx.random), 0, 10, t);
  fill_noise_layer(ctx.layer_field, 16, 16, draw_noise_z(ctx.random), 0, 10, t);
  add_scaled_field(ctx.work_field, ctx.layer_field, 1, t);
  fill_noise_layer(ctx.layer_field, 32, 32, draw_noise_z(ctx.random), 0, 8, t);
  add_scaled_field(ctx.work_field, ctx.layer_field, 1, t);

  subtract_field_minimum(ctx.elevation);
  subtract_field_minimum(ctx.work_field);

  blend_base_terrains(ctx);
}

namespace {

constexpr int rows_per_block = 32;

// The least value of each row of a field.
using row_least = std::array<float, world_size>;

// The least of the rows' least values: the order the rows ran in does not
// matter (only -0 and +0 could tie, and the blend adds 1.5 to both).
float least_of(const row_least& least) {
  float m = least[0];
  for (float v : least) m = std::min(m, v);
  return m;
}

// to = single(layer + from shifted by (row_shift, col_shift)), as
// shift_copy_field and add_scaled_field make it, in one pass; when `least`
// is given, each row's least element goes there too.
void add_to_shifted(height_field& to, const height_field& layer, const height_field& from, uint32_t row_shift,
                    uint32_t col_shift, int threads, row_least* least) {
  parallel_for(threads, 0, world_size, [&](int64_t first_row, int64_t end_row) {
    for (auto x = static_cast<uint32_t>(first_row); x < end_row; ++x) {
      const float* shifted = from.data() + ((x + row_shift) & 511u) * 512;
      float* out = to.data() + x * 512;
      const float* add = layer.data() + x * 512;
      // The shifted row in its two straight pieces, so the loops vectorise.
      auto piece = [&](int first, int end, int offset) {
        for (int y = first; y < end; ++y) out[y] = scaled_sum(shifted[y + offset], add[y], 1.0);
      };
      const int c = static_cast<int>(col_shift & 511u);
      piece(0, world_size - c, c);
      piece(world_size - c, world_size, c - world_size);
      if (least == nullptr) continue;
      // In 16 lanes: a running minimum of each lane vectorises, one of the
      // whole row would not.
      float lanes[16];
      std::fill_n(lanes, 16, std::numeric_limits<float>::infinity());
      for (int y = 0; y < world_size; y += 16)
        for (int k = 0; k < 16; ++k) lanes[k] = out[y + k] < lanes[k] ? out[y + k] : lanes[k];
      float m = lanes[0];
      for (float v : lanes) m = std::min(m, v);
      (*least)[x] = m;
    }
  }, rows_per_block);
}

}  // namespace

void build_base_terrain(generator_context& ctx) {
  // The steps of build_base_terrain_plain with fewer passes over the fields:
  // each octave is added to the shifted sum as it is shifted, the sums
  // alternate between two fields instead of being copied back, and the
  // least values are found while the last sums are made.
  ctx.random.unit();  // discarded
  const int t = ctx.threads;
  row_least least;

  fill_noise_layer(ctx.work_field, 2, 2, draw_noise_z(ctx.random), 0, 20, t);
  struct octave {
    int32_t frequency;
    float high;
    height_field& from;
    height_field& to;
  };
  const octave octaves[] = {{4, 20, ctx.work_field, ctx.elevation},
                            {8, 16, ctx.elevation, ctx.work_field},
                            {16, 14, ctx.work_field, ctx.elevation}};
  for (const octave& o : octaves) {
    const uint32_t col_shift = ctx.random.u32();
    const uint32_t row_shift = ctx.random.u32();
    fill_noise_layer(ctx.layer_field, o.frequency, o.frequency, draw_noise_z(ctx.random), 0, o.high, t);
    add_to_shifted(o.to, ctx.layer_field, o.from, row_shift, col_shift, t, o.frequency == 16 ? &least : nullptr);
  }
  const float least_octave = least_of(least);

  fill_noise_layer(ctx.work_field, 8, 8, draw_noise_z(ctx.random), 0, 10, t);
  fill_noise_layer(ctx.layer_field, 16, 16, draw_noise_z(ctx.random), 0, 10, t);
  add_scaled_field(ctx.work_field, ctx.layer_field, 1, t);
  fill_noise_layer(ctx.layer_field, 32, 32, draw_noise_z(ctx.random), 0, 8, t);
  add_to_shifted(ctx.work_field, ctx.layer_field, ctx.work_field, 0, 0, t, &least);
  const float least_second = least_of(least);

  // subtract_field_minimum of both and the blend, element by element.
  parallel_for(t, 0, world_size, [&](int64_t first_row, int64_t end_row) {
    for (auto x = static_cast<int>(first_row); x < end_row; ++x) {
      const double p = blend_weight(x);
      float* e = ctx.elevation.data() + column_index(x, 0);
      const float* w = ctx.work_field.data() + column_index(x, 0);
      for (int y = 0; y < world_size; ++y)
        e[y] = blended_height(lowered_by(e[y], least_octave), lowered_by(w[y], least_second), p);
    }
  }, rows_per_block);
}

}  // namespace vormap
