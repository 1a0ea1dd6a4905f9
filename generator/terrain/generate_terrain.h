// The terrain: base terrain, lake and rivers, valley shaping, then relief,
// extrusion and colouring, run in that order on one context.
#pragma once

#include "generator/generator_context.h"

namespace vormap {

// Builds the bare terrain into the voxel world. Draws from the random number
// generator in a fixed order and count.
void generate_terrain(generator_context& ctx);

// generate_terrain in two parts: shape_terrain leaves `elevation` as the
// relief stage finds it (base terrain, water, valleys, the variant's turn and
// symmetry); add_relief_and_color (relief_and_coloring.h) then finishes it.
void shape_terrain(generator_context& ctx);

}  // namespace vormap
