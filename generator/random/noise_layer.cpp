/*
 * Samples one layer of gradient noise over the 512 by 512 field and maps it onto [low, high], as a
 * threaded whole-field fill, a fill of chosen rows and a single element. All three build
 * coordinates as i times a single-precision step of frequency/512 and map noise with the same
 * scale, span and low, so their results can match bit for bit.
 */
#include "generator/random/noise_layer.h"

#include <algorithm>

#include "generator/random/gradient_noise.h"
#include "generator/random/noise_grid.h"
#include "util/parallel_for.h"

namespace vormap {

namespace {

constexpr double one_512th = 1.0 / 512;

// The noise coordinate of each grid position along one axis: i * f/512.
void layer_coordinates(int32_t frequency, float (&out)[world_size]) {
  // The step is rounded to single first, then the product is formed in double and rounded again:
  // frequency 2 gives step 0.00390625, so i = 256 lands on exactly 1.0.
  const float step = static_cast<float>(frequency * one_512th);
  for (int i = 0; i < world_size; ++i) out[i] = static_cast<float>(i * static_cast<double>(step));
}

// How noise becomes the layer's values between low and high.
noise_mapping layer_mapping(float low, float high) {
  const float span = static_cast<float>(static_cast<double>(high) - low);
  return {layer_scale, span, low};
}

}  // namespace

void fill_noise_layer(std::array<float, world_columns>& field, int32_t x_frequency,
                      int32_t y_frequency, float z, float low, float high, int threads) {
  float xs[world_size], ys[world_size];
  layer_coordinates(x_frequency, xs);
  layer_coordinates(y_frequency, ys);
  const noise_mapping mapping = layer_mapping(low, high);
  // Rows are independent; each block writes only its own rows.
  parallel_for(
      threads, 0, world_size,
      [&](int64_t lo, int64_t hi) {
        // A block [lo, hi) takes that slice of x coordinates with every y coordinate, and writes
        // from the first element of row lo onward.
        mapped_noise_rows(std::span<const float>(xs + lo, static_cast<size_t>(hi - lo)), ys, z,
                          x_frequency, y_frequency, 0, mapping,
                          field.data() + column_index(static_cast<int>(lo), 0));
      },
      32);
}

void fill_noise_rows(std::span<const int> rows, int32_t x_frequency, int32_t y_frequency, float z, float low,
                     float high, float* out) {
  float all_xs[world_size], ys[world_size];
  layer_coordinates(x_frequency, all_xs);
  layer_coordinates(y_frequency, ys);
  // The rows' coordinates are those of the whole layer, so are their values.
  float xs[world_size];
  // Rows go in chunks of at most 512, the size of xs; every entry must lie in [0, world_size)
  // because it indexes all_xs, and a repeated row is simply computed twice.
  for (size_t r = 0; r < rows.size(); r += world_size) {
    const size_t n = std::min(rows.size() - r, size_t{world_size});
    for (size_t k = 0; k < n; ++k) xs[k] = all_xs[rows[r + k]];
    mapped_noise_rows(std::span<const float>(xs, n), ys, z, x_frequency, y_frequency, 0,
                      layer_mapping(low, high), out + r * world_size);
  }
}

float noise_layer_value(int x, int y, int32_t x_frequency, int32_t y_frequency, float z, float low,
                        float high) {
  // Steps and products are rounded exactly as layer_coordinates rounds them, so px and py equal
  // the coordinates the whole-field fills use for row x and column y.
  const float sx = static_cast<float>(x_frequency * one_512th);
  const float sy = static_cast<float>(y_frequency * one_512th);
  const float span = static_cast<float>(static_cast<double>(high) - low);
  const double scale = layer_scale;
  const float px = static_cast<float>(x * static_cast<double>(sx));
  const float py = static_cast<float>(y * static_cast<double>(sy));
  const double n = gradient_noise(px, py, z, x_frequency, y_frequency, 0);
  // Noise n maps to low + span * (n * scale + 1) / 2: with low 0 and high 20, n = 0 gives 10.
  return static_cast<float>(((n * scale + 1) * 0.5) * span + low);
}

void fill_noise_layer_reference(std::array<float, world_columns>& field, int32_t x_frequency,
                                int32_t y_frequency, float z, float low, float high) {
  // The plain definition, one element at a time in the fill's order.
  for (int x = 0; x < world_size; ++x)
    for (int y = 0; y < world_size; ++y)
      field[column_index(x, y)] = noise_layer_value(x, y, x_frequency, y_frequency, z, low, high);
}

}  // namespace vormap
