#include "generator/terrain/valley_shaping.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "generator/terrain/valley_pow_table.h"
#include "util/parallel_for.h"

namespace vormap {

namespace {

constexpr uint8_t far_land = 255;
constexpr double one_480th = 1.0f / 480;

}  // namespace

float valley_width(int x) {
  const int vi = x < 32 ? 15 * x : x - 32;
  const double v = vi * one_480th;
  return static_cast<float>((v + 1) * 12);
}

std::optional<float> valley_fraction(int distance, int x) {
  const double q = distance / static_cast<double>(valley_width(x));
  if (q >= 1) return std::nullopt;
  return static_cast<float>(q);
}

void grow_water_distances(std::array<uint8_t, world_columns>& water_grid, int farthest) {
  for (uint8_t& cell : water_grid) cell = cell == 0 ? far_land : 0;
  // One ring per pass; a cell set in pass d holds d + 1 and only spreads in
  // the next pass, so the scan order does not matter.
  for (int d = 0; d < farthest; ++d) {
    const auto from = static_cast<uint8_t>(d);
    const auto to = static_cast<uint8_t>(d + 1);
    for (uint32_t x = 0; x < world_size; ++x) {
      const uint32_t up = ((x - 1) & 511u) * 512, here = x * 512, down = ((x + 1) & 511u) * 512;
      // Most cells of a row are not on the ring: find the ones that are.
      const uint8_t* row = water_grid.data() + here;
      for (const void* hit = std::memchr(row, from, world_size); hit != nullptr;) {
        const auto y = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - row);
        const uint32_t left = (y - 1) & 511u, right = (y + 1) & 511u;
        for (uint32_t n : {here + left, here + right, up + y, down + y})
          if (water_grid[n] == far_land) water_grid[n] = to;
        hit = y + 1 < world_size ? std::memchr(row + y + 1, from, world_size - y - 1) : nullptr;
      }
    }
  }
}

void water_distances(std::array<uint8_t, world_columns>& water_grid, int farthest) {
  // The distance on the wrapped grid is the 4-neighbour ring in which a cell
  // is first reached: rings grown a bit row at a time (512 bits in 8 words
  // per row, y = bit), each cell written once, in the ring that reaches it.
  constexpr int words = world_size / 64;
  thread_local std::vector<uint64_t> reached, next;
  reached.assign(world_columns / 64, 0);
  next.resize(world_columns / 64);
  for (int i = 0; i < world_columns; ++i)
    if (water_grid[i] != 0) reached[static_cast<size_t>(i / 64)] |= uint64_t{1} << (i % 64);
  for (int i = 0; i < world_columns; ++i) water_grid[i] = water_grid[i] != 0 ? 0 : far_land;
  for (int d = 1; d <= farthest; ++d) {
    bool grew = false;
    for (int x = 0; x < world_size; ++x) {
      const uint64_t* row = reached.data() + x * words;
      const uint64_t* up = reached.data() + ((x - 1) & 511) * words;
      const uint64_t* down = reached.data() + ((x + 1) & 511) * words;
      uint64_t* out = next.data() + x * words;
      for (int k = 0; k < words; ++k) {
        // Bit 63 of the word before and bit 0 of the word after, wrapped.
        const uint64_t before = row[(k + words - 1) % words] >> 63, after = row[(k + 1) % words] << 63;
        const uint64_t grown = row[k] | row[k] << 1 | before | row[k] >> 1 | after | up[k] | down[k];
        out[k] = grown;
        for (uint64_t fresh = grown & ~row[k]; fresh != 0; fresh &= fresh - 1) {
          water_grid[x * world_size + k * 64 + std::countr_zero(fresh)] = static_cast<uint8_t>(d);
          grew = true;
        }
      }
    }
    if (!grew) break;
    reached.swap(next);
  }
}

namespace {

// What each distance leaves of a height in each row: keep[x][b] for b below
// valley_reach + 1 (farther cells keep all of it).
using keep_table = std::array<std::array<double, valley_reach + 1>, world_size>;

const keep_table& row_keep_table() {
  static const keep_table table = [] {
    keep_table t;
    for (int x = 0; x < world_size; ++x)
      for (int b = 0; b <= valley_reach; ++b) {
        const std::optional<float> f = valley_fraction(b, x);
        t[x][b] = f ? valley_pow_0_7(*f) : 1.0;
      }
    return t;
  }();
  return table;
}

}  // namespace

double valley_keep(int x, int distance) { return row_keep_table()[x][distance]; }

void shape_valleys(generator_context& ctx) {
  // The distances beyond valley_reach would leave every cell as it is.
  water_distances(ctx.water_grid, valley_reach);
  const auto& water_grid = ctx.water_grid;
  height_field& elevation = ctx.elevation;
  const keep_table& keep = row_keep_table();
  // Each cell is lowered on its own: blocks of rows run on several threads.
  parallel_for(ctx.threads, 0, world_size, [&](int64_t first_row, int64_t end_row) {
    for (auto x = static_cast<int>(first_row); x < end_row; ++x) {
      // A factor of 1 would leave a height exactly as it was.
      for (int y = 0; y < world_size; ++y) {
        const int i = column_index(x, y);
        if (water_grid[i] <= valley_reach)
          elevation[i] = static_cast<float>(keep[x][water_grid[i]] * elevation[i]);
      }
    }
  }, 32);
}

}  // namespace vormap
