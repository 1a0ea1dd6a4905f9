/*
 * Computes a map's summary figures (water, land, heights, slope, flat buildable ground, trees, and
 * the same for the two start areas with a fairness score) and the table that names, formats and
 * reads them back. Every source of columns (a decoded .vxl file, the library's voxel grids, or
 * per-column masks with slotted colours) is turned into column_view values of solid bits, visible
 * bits and colours and fed to figures_builder::add_column. Only after every column has been added
 * does finish combine the stored tops with their neighbours, since slopes need both sides.
 * start_area_bounds instead bounds the start-area figures from terrain heights and vegetation
 * reach alone, leaving every other figure at unknown_figures' infinite bounds.
 */
#include "maptools/map_figures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "generator/vegetation/place_vegetation.h"

namespace vormap {

namespace {

// An empty whole gives 0 rather than a division by zero.
double percent(long part, long whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / whole; }

// 1 - |a - b| / max(a, b) for a, b >= 0; 1 when both are 0.
double likeness(double a, double b) {
  const double larger = std::max(a, b);
  // Example: likeness(40, 50) is 1 - 10 / 50 = 0.8.
  return larger <= 0 ? 1.0 : 1.0 - std::fabs(a - b) / larger;
}

bool is_vegetation(uint32_t color) {
  // Compares against the four plant colours place_vegetation writes; any other colour, including
  // 0, is not vegetation.
  return color == trunk_color || color == crown_color || color == large_bush_color ||
         color == small_bush_color;
}

// The index of the highest set bit: solid = 0b1011 gives 63 - 60 = 3; an empty column gives -1.
int top_of(uint64_t solid) { return solid == 0 ? -1 : 63 - std::countl_zero(solid); }

// Running totals for one start area; columns counts every column of the area's rectangle, filled
// only those with a top.
struct area_sums {
  long columns = 0, filled = 0, water = 0, dry = 0, flat = 0;
  long height_sum = 0, slope_sum = 0;
  long x_sum = 0, y_sum = 0;  // of dry columns
  int max_height = -1;
};

// Each entry's getter reads one member of map_figures and widens it to double, so integer and
// floating figures share one interface.
#define FIGURE(key, unit, integer, expr, text) \
  figure_descriptor { key, unit, text, integer, [](const map_figures& f) { return static_cast<double>(expr); } }

// The table's order is the order figure_table hands out; find_figure returns the first entry whose
// key matches.
constexpr figure_descriptor figures[] = {
    FIGURE("water_percent", "%", false, f.water_percent, "share of columns whose top is the water layer"),
    FIGURE("land_percent", "%", false, f.land_percent, "share of dry columns: playable land"),
    FIGURE("high_percent", "%", false, f.high_percent, "share of columns at least 20 voxels high"),
    FIGURE("min_height", "voxels", true, f.min_height, "lowest column top (0 is the water layer)"),
    FIGURE("max_height", "voxels", true, f.max_height, "highest column top, trees included"),
    FIGURE("mean_height", "voxels", false, f.mean_height, "mean column top"),
    FIGURE("mean_slope", "voxels", false, f.mean_slope,
           "mean over columns of the largest height step to one of the four neighbours"),
    FIGURE("flat_percent", "%", false, f.flat_percent,
           "share of flat buildable columns: dry, every neighbour within one voxel of its height"),
    FIGURE("trees", "trees", true, f.trees, "trees on the map"),
    FIGURE("blue_water_percent", "%", false, f.blue.water_percent, "water share of the blue start area"),
    FIGURE("blue_mean_height", "voxels", false, f.blue.mean_height, "mean column top of the blue start area"),
    FIGURE("blue_max_height", "voxels", true, f.blue.max_height, "highest column top of the blue start area"),
    FIGURE("blue_flat_percent", "%", false, f.blue.flat_percent, "flat buildable share of the blue start area"),
    FIGURE("blue_mean_slope", "voxels", false, f.blue.mean_slope, "mean slope of the blue start area"),
    FIGURE("blue_cover", "voxels", true, f.blue.cover, "visible tree and bush voxels in the blue start area"),
    FIGURE("green_water_percent", "%", false, f.green.water_percent, "water share of the green start area"),
    FIGURE("green_mean_height", "voxels", false, f.green.mean_height, "mean column top of the green start area"),
    FIGURE("green_max_height", "voxels", true, f.green.max_height, "highest column top of the green start area"),
    FIGURE("green_flat_percent", "%", false, f.green.flat_percent, "flat buildable share of the green start area"),
    FIGURE("green_mean_slope", "voxels", false, f.green.mean_slope, "mean slope of the green start area"),
    FIGURE("green_cover", "voxels", true, f.green.cover, "visible tree and bush voxels in the green start area"),
    FIGURE("height_advantage", "voxels", false, f.height_advantage,
           "blue's mean height minus green's (negative: green stands higher)"),
    FIGURE("centre_distance", "columns", false, f.centre_distance,
           "distance between the centres of the two start areas' dry land"),
    FIGURE("fairness", "score", false, f.fairness,
           "0 to 1, 1 when both start areas have the same dry share, mean height and flat share"),
};

#undef FIGURE

}  // namespace

std::span<const figure_descriptor> figure_table() { return figures; }

const figure_descriptor* find_figure(const std::string& key) {
  // A linear scan of the table; an unknown key yields nullptr.
  for (const figure_descriptor& f : figures)
    if (key == f.key) return &f;
  return nullptr;
}

std::string format_figure(const figure_descriptor& figure, double value) {
  char text[64];
  if (figure.integer) {
    // Integer figures are rounded to whole numbers with no point.
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", value);
  // Trailing zeros and a bare point go; trimmed in the buffer, since g++ 12
  // warns wrongly (-Wrestrict) about shortening a std::string here.
  size_t end = std::strlen(text);
  while (end > 0 && text[end - 1] == '0') --end;
  // Example: 12.500 becomes "12.5" and 3.000 becomes "3".
  if (end > 0 && text[end - 1] == '.') --end;
  // A small negative value such as -0.0004 prints as "-0.000" and trims to "-0", which is written
  // as "0".
  if (end == 2 && text[0] == '-' && text[1] == '0') return "0";
  return std::string(text, end);
}

double figure_value(const figure_descriptor& figure, const map_figures& figures) {
  // The value as it would be printed, so comparisons agree with the text: 1.23456 comes back as
  // 1.235.
  return std::strtod(format_figure(figure, figure.get(figures)).c_str(), nullptr);
}

// -1 in heights_ marks a column with no solid voxel, or one not yet added; finish skips such
// columns.
figures_builder::figures_builder() : heights_(world_columns, -1) {}

void figures_builder::add_column(int x, int y, const column_view& column) {
  const int top = top_of(column.solid);
  // heights_ is laid out y-major (y * world_size + x), unlike column_index; a top of at most 63
  // fits an int8_t.
  heights_[static_cast<size_t>(y) * world_size + x] = static_cast<int8_t>(top);
  if (top < 0) return;
  // A tree's crown tops its centre column, with the trunk below the crown;
  // trunks of two trees never share a column.
  // Most columns have no visible voxel under their top, so no trunk: their
  // colours are never read, which is most of the memory this pass reads.
  const uint64_t visible_below = column.visible & ((uint64_t{1} << top) - 1);
  // A tree is counted when the top voxel is visible and crown-coloured and some visible voxel
  // beneath it is trunk-coloured; the loop clears the lowest set bit each pass and stops at the
  // first trunk.
  if (visible_below != 0 && (column.visible >> top & 1) != 0 && column.color(top) == crown_color) {
    for (uint64_t v = visible_below; v != 0; v &= v - 1)
      if (column.color(std::countr_zero(v)) == trunk_color) {
        ++trees_;
        break;
      }
  }
  // An area test that favours blue: a column in both areas counts only for blue.
  const int team = blue_area.contains(x, y) ? 0 : green_area.contains(x, y) ? 1 : -1;
  if (team < 0) return;
  // Cover counts every visible plant voxel of a start-area column, not only its top.
  for (uint64_t v = column.visible; v != 0; v &= v - 1)
    if (is_vegetation(column.color(std::countr_zero(v)))) ++cover_[team];
}

map_figures figures_builder::finish() const {
  map_figures f;
  long filled = 0, water = 0, high = 0, height_sum = 0, slope_sum = 0, flat = 0;
  // Index 0 is blue, 1 green, matching the team chosen in add_column.
  area_sums areas[2];
  const start_area* area_of[2] = {&blue_area, &green_area};
  for (int y = 0; y < world_size; ++y) {
    for (int x = 0; x < world_size; ++x) {
      const int h = heights_[static_cast<size_t>(y) * world_size + x];
      const int team = blue_area.contains(x, y) ? 0 : green_area.contains(x, y) ? 1 : -1;
      // The area's column count includes empty columns, so area shares are over its whole
      // rectangle.
      if (team >= 0) ++areas[team].columns;
      if (h < 0) continue;
      // Slope is the largest step to an in-map neighbour that has a top; neighbours off the map or
      // empty are ignored, so an isolated column has slope 0.
      int slope = 0;
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[0] >= world_size || n[1] < 0 || n[1] >= world_size) continue;
        const int nh = heights_[static_cast<size_t>(n[1]) * world_size + n[0]];
        if (nh >= 0) slope = std::max(slope, std::abs(nh - h));
      }
      // Only a top at the water layer (0) counts as water.
      const bool dry = h > 0;
      const bool is_flat = dry && slope <= 1;
      ++filled;
      height_sum += h;
      slope_sum += slope;
      if (!dry) ++water;
      if (h >= high_ground_height) ++high;
      if (is_flat) ++flat;
      // A negative min_height is taken as not yet set, so the first filled column sets it.
      f.min_height = f.min_height < 0 ? h : std::min(f.min_height, h);
      f.max_height = std::max(f.max_height, h);
      if (team < 0) continue;
      area_sums& a = areas[team];
      ++a.filled;
      a.height_sum += h;
      a.slope_sum += slope;
      a.max_height = std::max(a.max_height, h);
      if (!dry) ++a.water;
      if (is_flat) ++a.flat;
      if (dry) {
        ++a.dry;
        a.x_sum += x;
        a.y_sum += y;
      }
    }
  }
  // Whole-map shares are over every column of the world, not only filled ones.
  f.water_percent = percent(water, world_columns);
  f.land_percent = percent(filled - water, world_columns);
  f.high_percent = percent(high, world_columns);
  f.flat_percent = percent(flat, world_columns);
  // Means stay at their defaults when no column was filled.
  if (filled > 0) {
    f.mean_height = static_cast<double>(height_sum) / static_cast<double>(filled);
    f.mean_slope = static_cast<double>(slope_sum) / static_cast<double>(filled);
  }
  f.trees = trees_;
  double dry_share[2];
  for (int t = 0; t < 2; ++t) {
    const area_sums& a = areas[t];
    team_figures& team = t == 0 ? f.blue : f.green;
    team.water_percent = percent(a.water, a.columns);
    team.flat_percent = percent(a.flat, a.columns);
    team.max_height = a.max_height;
    team.cover = cover_[t];
    if (a.filled > 0) {
      team.mean_height = static_cast<double>(a.height_sum) / static_cast<double>(a.filled);
      team.mean_slope = static_cast<double>(a.slope_sum) / static_cast<double>(a.filled);
    }
    if (a.dry > 0) {
      team.land_x = static_cast<double>(a.x_sum) / static_cast<double>(a.dry);
      team.land_y = static_cast<double>(a.y_sum) / static_cast<double>(a.dry);
    } else {
      // With no dry column the land centre falls back to the middle of the area's rectangle, so
      // centre_distance is still defined.
      team.land_x = (area_of[t]->x_first + area_of[t]->x_last) / 2.0;
      team.land_y = (area_of[t]->y_first + area_of[t]->y_last) / 2.0;
    }
    dry_share[t] = percent(a.dry, a.columns);
  }
  f.height_advantage = f.blue.mean_height - f.green.mean_height;
  f.centre_distance = std::hypot(f.blue.land_x - f.green.land_x, f.blue.land_y - f.green.land_y);
  // Each term is 1 when the two areas match; example: dry shares 80 and 100 give 0.8, and with
  // equal heights and flat shares fairness is 0.8.
  f.fairness = likeness(dry_share[0], dry_share[1]) * likeness(f.blue.mean_height, f.green.mean_height) *
               likeness(f.blue.flat_percent, f.green.flat_percent);
  return f;
}

figure_bounds unknown_figures() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  figure_bounds b;
  // Low bounds start at minus infinity or the type's minimum and high bounds at the maximum, so a
  // figure nobody narrows admits any value.
  for (map_figures* f : {&b.low, &b.high}) {
    const double d = f == &b.low ? -inf : inf;
    const int i = f == &b.low ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    const long l = f == &b.low ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    f->water_percent = f->land_percent = f->high_percent = f->mean_height = f->mean_slope = f->flat_percent = d;
    f->min_height = f->max_height = i;
    f->trees = l;
    for (team_figures* t : {&f->blue, &f->green}) {
      t->water_percent = t->mean_height = t->flat_percent = t->mean_slope = t->land_x = t->land_y = d;
      t->max_height = i;
      t->cover = l;
    }
    f->height_advantage = f->centre_distance = f->fairness = d;
  }
  return b;
}

namespace {

// The most likeness(a, b) can be for a in [a_low, a_high] and b in [b_low,
// b_high] (all >= 0): 1 when the ranges meet, else at their nearest ends,
// with room for the rounding of the sums the figures are made of.
double likeness_at_most(double a_low, double a_high, double b_low, double b_high) {
  // likeness grows as its arguments come closer, so disjoint ranges reach their best at the facing
  // ends; the 1e-12 keeps the bound from falling below a figure computed with rounding.
  if (a_high < b_low) return likeness(a_high, b_low) + 1e-12;
  if (b_high < a_low) return likeness(b_high, a_low) + 1e-12;
  return 1.0;
}

}  // namespace

// For each start area, the lowest and highest values its figures can take whatever vegetation
// grows: reach[c] says whether plants may add voxels to column c.
figure_bounds start_area_bounds(std::span<const int32_t> bare_heights, const std::vector<bool>& reach) {
  // The vegetation's highest voxel: a crown on ground 55 tops out at 62.
  constexpr int highest_plant = 62;
  figure_bounds b = unknown_figures();
  double dry_low[2], dry_high[2];
  const start_area* areas[2] = {&blue_area, &green_area};
  for (int t = 0; t < 2; ++t) {
    const start_area& a = *areas[t];
    long columns = 0, water_low = 0, water_high = 0, sum_low = 0, sum_high = 0;
    int max_low = -1, max_high = -1;
    bool grows = false;
    for (int x = a.x_first; x <= a.x_last; ++x)
      for (int y = a.y_first; y <= a.y_last; ++y) {
        const auto c = static_cast<size_t>(column_index(x, y));
        // Heights are clamped to the top voxel, as a column top can be no higher.
        const int top = std::min(bare_heights[c], world_height - 1);
        const bool may_grow = reach[c];
        // A column plants may reach can rise as high as the highest plant voxel; others keep their
        // terrain top.
        const int top_high = may_grow ? std::max(top, highest_plant) : top;
        ++columns;
        water_high += top == 0;
        // Plants may cover a water column, so only water columns they cannot reach are certain
        // water; every water column is the most there can be.
        water_low += top == 0 && !may_grow;
        sum_low += top;
        sum_high += top_high;
        max_low = std::max(max_low, top);
        max_high = std::max(max_high, top_high);
        grows = grows || may_grow;
      }
    // Every column is filled (its voxel 0 is always solid).
    team_figures& low = t == 0 ? b.low.blue : b.low.green;
    team_figures& high = t == 0 ? b.high.blue : b.high.green;
    low.water_percent = percent(water_low, columns);
    high.water_percent = percent(water_high, columns);
    low.mean_height = static_cast<double>(sum_low) / static_cast<double>(columns);
    high.mean_height = static_cast<double>(sum_high) / static_cast<double>(columns);
    low.max_height = max_low;
    high.max_height = max_high;
    low.cover = 0;
    // When any column may grow plants the cover has no known upper bound; otherwise it is
    // certainly 0.
    high.cover = grows ? std::numeric_limits<long>::max() : 0;
    low.flat_percent = 0;
    // Flatness depends on neighbouring plants, so it is left open from 0 to 100 percent.
    high.flat_percent = 100;
    // Dry shares invert the water counts: with 100 columns, 10 water and 4 of them unreachable,
    // dry lies from 90 to 96 percent.
    dry_low[t] = percent(columns - water_high, columns);
    dry_high[t] = percent(columns - water_low, columns);
  }
  // The smallest advantage pairs blue's lowest mean with green's highest, and the largest the
  // reverse.
  b.low.height_advantage = b.low.blue.mean_height - b.high.green.mean_height;
  b.high.height_advantage = b.high.blue.mean_height - b.low.green.mean_height;
  // The flat shares are unknown: their term may be 1.
  b.low.fairness = 0;
  // The upper bound multiplies the best dry and height likenesses, with the flat term taken at its
  // most, 1.
  b.high.fairness = likeness_at_most(dry_low[0], dry_high[0], dry_low[1], dry_high[1]) *
                        likeness_at_most(b.low.blue.mean_height, b.high.blue.mean_height, b.low.green.mean_height,
                                         b.high.green.mean_height) +
                    1e-12;
  return b;
}

column_view file_column_view(const uint8_t* states, const uint32_t* colors) {
  column_view column;
  for (int fz = 0; fz < world_height; ++fz) {
    // File entry fz maps to bit world_height - 1 - fz, so the file's entries are reversed against
    // bit z.
    const uint64_t bit = uint64_t{1} << (world_height - 1 - fz);
    // Any non-empty state is solid; only coloured entries are visible.
    if (states[fz] != vxl_empty) column.solid |= bit;
    if (states[fz] == vxl_colored) column.visible |= bit;
  }
  // Starting at the last colour and stepping by -1 reads the colours in the same reversed order as
  // the bits.
  column.colors = colors + world_height - 1;
  column.step = -1;
  return column;
}

map_figures figures_of_vxl(const vxl_map& map) {
  figures_builder builder;
  // Columns are added x-major, and world_index(x, y, 0) is the first entry of each column.
  for (int x = 0; x < world_size; ++x) {
    for (int y = 0; y < world_size; ++y) {
      const int base = world_index(x, y, 0);
      const column_view column = file_column_view(&map.solid[base], &map.color[base]);
      builder.add_column(x, y, column);
    }
  }
  return builder.finish();
}

namespace {

// Bit z set where byte z of the column is 1 (bytes are 0 or 1): each 8 bytes
// gathered into 8 bits by one multiplication.
uint64_t column_bits(const uint8_t* bytes) {
  // Requires world_height to be a multiple of 8.
  uint64_t bits = 0;
  for (int i = 0; i < world_height / 8; ++i) {
    uint64_t eight;
    std::memcpy(&eight, bytes + 8 * i, 8);
    // On big-endian hosts the swap keeps byte 0 in the low byte, as the multiplication expects.
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    // The multiplication carries the low bit of byte k to bit 56 + k; example: bytes 1, 0, 1 then
    // zeros give 0b101.
    bits |= ((eight * 0x0102040810204080u) >> 56) << (8 * i);
  }
  return bits;
}

}  // namespace

namespace {

// The figures from every column's solid voxels as bits (masks[column_index(x,
// y)]) and `column_colors(c)`, the 64 colours of column c bottom up.
template <class ColumnColors>
map_figures figures_of_masks(const std::vector<uint64_t>& masks, ColumnColors column_colors) {
  // Per-thread scratch; every entry is rewritten before use, so a value left by an earlier map is
  // never read.
  thread_local std::vector<uint64_t> visible(world_columns);
  // Outside the world counts as solid, as the file's writer has it.
  auto mask = [&](int x, int y) {
    return x < 0 || x >= world_size || y < 0 || y >= world_size ? ~uint64_t{0} : masks[column_index(x, y)];
  };
  for (int x = 0; x < world_size; ++x)
    for (int y = 0; y < world_size; ++y) {
      const uint64_t s = masks[column_index(x, y)];
      // A solid voxel is hidden only when all six neighbours are solid: above (beyond the top
      // counts solid), below (beyond the bottom counts solid) and the four neighbouring columns at
      // the same height.
      visible[column_index(x, y)] = s & ~((s >> 1 | uint64_t{1} << 63) & (s << 1 | 1) & mask(x - 1, y) &
                                          mask(x + 1, y) & mask(x, y - 1) & mask(x, y + 1));
    }
  // The colours the builder will read, asked for some columns ahead: they lie
  // far apart in the colour grid, and waiting for each in turn would cost
  // more than the rest of the figures.
  auto prefetch = [&](int c) {
    const uint64_t s = masks[c], v = visible[c];
    if (s == 0) return;
    const int x = c / world_size, y = c % world_size;
    const uint32_t* column = column_colors(c);
    const int top = 63 - std::countl_zero(s);
    // The colour add_column reads at the top, fetched only when there are visible voxels under it,
    // as add_column requires.
    if ((v & ((uint64_t{1} << top) - 1)) != 0) __builtin_prefetch(column + top);
    // Start-area columns read every visible colour; the lowest and highest are fetched.
    if (v != 0 && (blue_area.contains(x, y) || green_area.contains(x, y))) {
      __builtin_prefetch(column + std::countr_zero(v));
      __builtin_prefetch(column + 63 - std::countl_zero(v));
    }
  };
  constexpr int ahead = 32;
  // Primes the first `ahead` columns; the main loop then stays 32 columns ahead and stops
  // prefetching near the end.
  for (int c = 0; c < ahead; ++c) prefetch(c);
  figures_builder builder;
  for (int c = 0; c < world_columns; ++c) {
    if (c + ahead < world_columns) prefetch(c + ahead);
    column_view column;
    column.solid = masks[c];
    column.visible = visible[c];
    column.colors = column_colors(c);
    // c runs in column_index order, so x = c / world_size and y = c % world_size.
    builder.add_column(c / world_size, c % world_size, column);
  }
  return builder.finish();
}

}  // namespace

map_figures figures_of_grids(std::span<const uint8_t> solid, std::span<const uint32_t> colors) {
  // Scratch kept per thread: fresh memory for every map would cost a page
  // fault per 4 KiB, more than the figures themselves.
  thread_local std::vector<uint64_t> masks(world_columns);
  // Each column's 64 bytes lie together in the solid grid, as voxel_index lays them out.
  for (int c = 0; c < world_columns; ++c) masks[c] = column_bits(solid.data() + static_cast<size_t>(c) * world_height);
  return figures_of_masks(masks, [&](int c) { return colors.data() + static_cast<size_t>(c) * world_height; });
}

map_figures figures_of_columns(const std::vector<uint64_t>& masks, std::span<const int32_t> slots,
                               std::span<const uint32_t> slot_colors) {
  // Columns without a slot read all-zero colours, which match no plant colour, so they add no
  // trees or cover.
  static constexpr uint32_t plain[world_height] = {};
  return figures_of_masks(masks, [&](int c) {
    // A slot indexes a block of world_height colours in slot_colors.
    return slots[c] < 0 ? plain : slot_colors.data() + static_cast<size_t>(slots[c]) * world_height;
  });
}

}  // namespace vormap
