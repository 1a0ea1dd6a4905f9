/*
 * Tests the stage that turns elevation into the voxel world. column_color picks a column's colour
 * from its elevation, the elevations of its neighbours in the previous row and previous column,
 * and a water flag. extrude_columns truncates elevation to column heights and fills solid voxels.
 * color_columns paints every level of each column and wraps at the map edges. mix_relief adds the
 * work field to elevation, and bare_heights_of_rows predicts the heights that add_relief_and_color
 * later extrudes.
 */
#include "generator/terrain/relief_and_coloring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "generator/random/random.h"
#include "generator/terrain/generate_terrain.h"
#include "generator/terrain/height_fields.h"
#include "tests/support/draw_count.h"
#include "world/voxel_world.h"
#include "tests/support/stage_test.h"

namespace vormap {
namespace {

// Expected colours are written as three channels and packed the same way the code under test packs
// them.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return make_color(r, g, b); }

class ReliefMix : public StageTest {};

TEST(ColumnColor, FlatLandAtLowAltitude) {
  // Light 0.8, shade 0.8 * 0.7 (single) + 0.3.
  EXPECT_EQ(column_color(3, 3, 3, false), rgb(123, 137, 89));
  // Equal neighbours mean no slope, so ground below zero gets the same low flat colour as ground
  // at 3.
  EXPECT_EQ(column_color(-2, -2, -2, false), rgb(123, 137, 89));
}

TEST(ColumnColor, WaterDeepensBelowTwoAndAHalf) {
  struct Case { float e; uint32_t color; };
  const Case cases[] = {
      {0.8f, rgb(136, 165, 158)},  // w = 0.5666666626930237
      {-0.5f, rgb(130, 170, 200)}, {-3, rgb(130, 170, 200)},
      {2.5f, rgb(144, 160, 104)},  {7, rgb(144, 160, 104)},
  };
  // Water is never shaded, whatever the slope.
  for (const Case& c : cases) {
    EXPECT_EQ(column_color(c.e, c.e, c.e, true), c.color) << c.e;
    // Neighbours tilted by 5 either way must leave water colours unchanged.
    EXPECT_EQ(column_color(c.e, c.e + 5, c.e - 5, true), c.color) << c.e;
  }
}

TEST(ColumnColor, SlopesAltitudeAndLight) {
  struct Case { float e, row_before, column_before; uint32_t color; };
  const Case cases[] = {
      {3, 2.5f, 3, rgb(140, 155, 103)},  // rises with the row: faces the light
      {3, 3.5f, 3, rgb(87, 96, 64)},     // falls with the row: in shade
      {3, 3, 2.5f, rgb(113, 125, 84)},   // sideways slope: greyer and darker
      {14, 13, 14, rgb(138, 141, 132)},  // higher ground, lit
      {30, 30, 28, rgb(66, 66, 66)},     // steep grey
  };
  // row_before is the elevation at x−1 and column_before the elevation at y−1.
  for (const Case& c : cases)
    EXPECT_EQ(column_color(c.e, c.row_before, c.column_before, false), c.color)
        << c.e << ' ' << c.row_before << ' ' << c.column_before;
}

class ReliefWorld : public StageTest {};

TEST_F(ReliefWorld, ExtrusionTruncatesAndFillsFromTheBottom) {
  struct Case { float e; int32_t h; int solid; };
  // Height is the truncated elevation, never below 0. The solid count is height+1, capped at the
  // top of the world; for example 80 gives height 80 but only 64 solid voxels.
  const Case cases[] = {{-0.7f, 0, 1}, {-3, 0, 1}, {0.99f, 0, 1}, {1, 1, 2},
                        {12.5f, 12, 13}, {62.9f, 62, 63}, {63.9f, 63, 64}, {80, 80, 64}};
  // The other columns are filled with 5 so that only row 7 carries the cases.
  ctx.elevation.fill(5);
  for (int k = 0; k < 8; ++k) ctx.elevation[column_index(7, k)] = cases[k].e;
  // Every voxel starts solid, so the test also shows that extrusion clears voxels above the
  // height.
  world.voxel_solid.fill(1);
  extrude_columns(ctx);
  for (int k = 0; k < 8; ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(world.column_height[column_index(7, k)], c.h) << c.e;
    for (int z = 0; z < world_height; ++z)
      ASSERT_EQ(world.voxel_solid[world_index(7, k, z)], z < c.solid ? 1 : 0) << c.e << " z " << z;
  }
}

TEST_F(ReliefWorld, ColoringReadsNeighboursAcrossTheWrapAndFillsAll64) {
  ctx.elevation.fill(3);
  world.column_height.fill(1);
  ctx.elevation[column_index(511, 7)] = 2.5f;  // row neighbour of (0, 7)
  ctx.elevation[column_index(7, 511)] = 2.5f;  // column neighbour of (7, 0)
  // Height 0 marks water, so this column is expected to get column_color's water colour.
  world.column_height[column_index(200, 200)] = 0;
  color_columns(ctx);
  const auto color = [&](int x, int y, int z) { return world.voxel_color[world_index(x, y, z)]; };
  // Levels far above the column's height of 1 still get its colour.
  for (int z : {0, 17, 63}) {
    EXPECT_EQ(color(0, 7, z), rgb(140, 155, 103));
    EXPECT_EQ(color(7, 0, z), rgb(113, 125, 84));
    EXPECT_EQ(color(1, 7, z), rgb(123, 137, 89));
    EXPECT_EQ(color(200, 200, z), column_color(3, 3, 3, true));
  }
}

TEST_F(ReliefWorld, MakesSixDraws) {
  for (int32_t seed : {0, 9}) {
    ctx.random.seed(seed);
    ctx.elevation.fill(2);
    add_relief_and_color(ctx);
    // The same input for both seeds must consume exactly six values from the random stream.
    EXPECT_TRUE(drew_exactly(ctx.random, seed, 6)) << "seed " << seed;
  }
}

TEST_F(ReliefMix, FullOnLowGroundHalfOnHighGround) {
  struct Case { float e; float relief; float expected; };
  // Relief weight is 1 at E ≤ 0 and 0.5 at E ≥ 4. At E=2 it is 0.5+0.5·0.5=0.75, so 2+0.75=2.75.
  // At E=−1 the full relief gives exactly 0.
  const Case cases[] = {
      {-1, 1, 0},       {0, 1, 1},      {0, -0.75f, -0.75f}, {2, 1, 2.75f},  // m = 0.5 at E = 2
      {4, 1, 4.5f},     {10, 1, 10.5f}, {10, -1, 9.5f},
      {1, 1, static_cast<float>((smoothstep(0.75f) * 0.5 + 0.5) + 1)},
  };
  for (const Case& c : cases) {
    ctx.elevation[column_index(3, 4)] = c.e;
    ctx.work_field[column_index(3, 4)] = c.relief;
    mix_relief(ctx);
    // Exact float equality: the mix must match the formula bit for bit.
    EXPECT_EQ(ctx.elevation[column_index(3, 4)], c.expected) << c.e << ' ' << c.relief;
  }
}

// The heights worked out ahead for some rows are the ones the stage then
// extrudes there, for the specified map and for variants that scale and turn
// it; other rows are left alone, and the context goes on to the same map.
TEST(BareHeights, AreTheHeightsTheStageExtrudes) {
  map_variant hills;
  hills.hills = 1.6;
  map_variant turned;
  turned.lake_turns = 1;
  turned.water = 0.5;
  // INT32_MIN checks that the most negative seed is accepted.
  const std::pair<map_variant, int32_t> cases[] = {{{}, 1}, {{}, INT32_MIN}, {hills, 77}, {turned, -5}};
  // Rows 0 and 511 put the listed rows at both wrap edges.
  const std::vector<int> rows = {0, 1, 16, 127, 300, 384, 495, 511};
  for (const auto& [variant, seed] : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    auto world = voxel_world::create();
    auto ctx = std::make_unique<generator_context>(*world, seed, false, 2, variant);
    // Heights can only be worked out ahead once the terrain has been shaped.
    shape_terrain(*ctx);
    // The sentinel −7 shows which entries bare_heights_of_rows wrote.
    std::vector<int32_t> heights(world_columns, -7);
    bare_heights_of_rows(*ctx, rows, heights.data());
    add_relief_and_color(*ctx);
    for (int x = 0; x < world_size; ++x) {
      const bool listed = std::find(rows.begin(), rows.end(), x) != rows.end();
      for (int y = 0; y < world_size; ++y) {
        const int c = column_index(x, y);
        ASSERT_EQ(heights[c], listed ? world->column_height[c] : -7) << "column " << x << ", " << y;
      }
    }
    auto plain_world = voxel_world::create();
    auto plain = std::make_unique<generator_context>(*plain_world, seed, false, 2, variant);
    // A fresh context with the same seed runs the whole pipeline. Equal results show that the
    // early call left no trace on colours or heights.
    generate_terrain(*plain);
    EXPECT_EQ(world->column_height, plain_world->column_height);
    EXPECT_EQ(world->voxel_color, plain_world->voxel_color);
  }
}

}  // namespace
}  // namespace vormap
