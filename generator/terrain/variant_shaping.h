// The steps that make a variant of the map out of the specified design:
// turning the finished valleys so the lake lies along another edge, making
// the map symmetric for team play, and scaling its heights. The specified
// map never runs any of them.
#pragma once

#include "generator/generator_context.h"
#include "generator/map_variant.h"
#include "generator/terrain/height_fields.h"

namespace vormap {

struct column_point {
  int x, y;
};

// The column of the specified design that column (x, y) of the turned map
// shows: the inverse of the variant's quarter turns.
column_point design_point(const map_variant& variant, int x, int y);

// The column a symmetric map pairs with (x, y): (511 - x, y) when mirrored,
// (511 - x, 511 - y) when turned; (x, y) itself when the map is not symmetric.
column_point symmetric_partner(const map_variant& variant, int x, int y);

// Whether column x lies in the half a symmetric map keeps.
bool in_kept_half(const map_variant& variant, int x);

// Turns `elevation` and `water_grid` by the variant's quarter turns, so that
// the lake and everything laid out from it lie along the chosen edge.
void turn_design(generator_context& ctx);

// Makes the water mask of a symmetric map symmetric: each pair of columns
// takes the kept column's water. A map mirrored with the lake on a y edge
// first folds the dropped half's water into the kept half, so the river
// stays wherever the design laid it.
void make_water_symmetric(const map_variant& variant, std::array<uint8_t, world_columns>& water_grid);

// Valley shaping for a symmetric map, whose water mask and elevation are
// already symmetric and turned: the band's width at a pair of columns is the
// one of the kept column's row in the design, so both get the same height.
void shape_symmetric_valleys(generator_context& ctx);

// Makes `field` symmetric: every column of the kept half and its partner
// get one value, the kept column's own far from the middle line, easing
// toward the mean of the two near it so the halves meet without a seam.
// Exactly symmetric: both columns of a pair receive the same float.
void make_symmetric(const map_variant& variant, height_field& field);

// single((e - base) * factor + base): one element of scale_heights.
inline float scaled_height(float e, double factor, double base) {
  return static_cast<float>((e - base) * factor + base);
}

// field = scaled_height(field, factor, base) for every element.
void scale_heights(height_field& field, double factor, double base);

}  // namespace vormap
