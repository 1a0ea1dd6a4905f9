#include "generator/terrain/generate_terrain.h"

#include "generator/terrain/base_terrain.h"
#include "generator/terrain/lake_and_rivers.h"
#include "generator/terrain/relief_and_coloring.h"
#include "generator/terrain/valley_shaping.h"
#include "generator/terrain/variant_shaping.h"

namespace vormap {

void generate_terrain(generator_context& ctx) {
  shape_terrain(ctx);
  add_relief_and_color(ctx);
}

void shape_terrain(generator_context& ctx) {
  build_base_terrain(ctx);
  // A variant shapes the design's fields; the specified map skips each step.
  if (ctx.variant.hills != 1.0) scale_heights(ctx.elevation, ctx.variant.hills, 1.5);
  mark_lake_and_rivers(ctx);
  // Turned (and made symmetric) before relief, colour and vegetation, so the
  // fixed light and the stages after see the map as it will be.
  if (ctx.variant.symmetry == 0) {
    shape_valleys(ctx);
    turn_design(ctx);
    return;
  }
  // A symmetric map cuts its valleys into heights and water that are already
  // symmetric: the river and its copy meet at the middle line in one valley,
  // with no seam eased across it.
  turn_design(ctx);
  make_symmetric(ctx.variant, ctx.elevation);
  make_water_symmetric(ctx.variant, ctx.water_grid);
  shape_symmetric_valleys(ctx);
}

}  // namespace vormap
