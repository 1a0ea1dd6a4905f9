/*
 * Tests the valley-shaping stage: the band width `valley_width` gives each row, how
 * `grow_water_distances` turns water marks into wrapped city-block distances capped at 64 (255
 * beyond), and how `shape_valleys` lowers elevation by a 0.7 power of distance over width. Every
 * test starts from elevation 10 everywhere, so any smaller height marks a lowered column. The
 * randomised tests take their seed from `std::random_device` and trace it, so a failing mask can
 * be replayed. The last tests check that growing only to the valleys' reach, and the bit-ring
 * `water_distances`, give the plain growth's results.
 */
#include "generator/terrain/valley_shaping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "generator/random/random.h"
#include "generator/terrain/height_fields.h"
#include "generator/terrain/valley_pow_table.h"
#include "tests/support/draw_count.h"
#include "tests/support/stage_test.h"

namespace vormap {
namespace {

class ValleyShaping : public StageTest {
 protected:
  void SetUp() override { ctx.elevation.fill(10); }
  // Before growth `water_grid` holds water marks; after growth it holds distances.
  uint8_t distance(int x, int y) const { return ctx.water_grid[column_index(x, y)]; }
  float height(int x, int y) const { return ctx.elevation[column_index(x, y)]; }
};

TEST_F(ValleyShaping, ValleyWidthPerRow) {
  struct Case { int row; double d; };
  // Rows 0..31 widen by 0.375 from 12 (row 16: 12 + 16 * 0.375 = 18). From row 32 the width
  // restarts at 12 and widens by 0.025 (row 256: 12 + 224 * 0.025 = 17.6). The long decimals are
  // those widths held in float.
  const Case cases[] = {
      {0, 12},   {1, 12.375}, {16, 18}, {31, 23.625}, {32, 12},
      {33, 12.024999618530273}, {256, 17.600000381469727}, {320, 19.200000762939453},
      {383, 20.774999618530273}, {480, 23.200000762939453}, {511, 23.975000381469727},
  };
  // Exact equality, so the width must round to the same float as the listed value.
  for (const Case& c : cases) EXPECT_EQ(static_cast<double>(valley_width(c.row)), c.d) << "row " << c.row;
}

TEST_F(ValleyShaping, NoWaterLeavesEverythingFarAndUnchanged) {
  ctx.random.seed(3);
  // With no water, every distance stays at 255 and no column is lowered.
  shape_valleys(ctx);
  for (int i = 0; i < world_columns; ++i) {
    ASSERT_EQ(ctx.water_grid[i], 255) << i;
    ASSERT_EQ(ctx.elevation[i], 10.0f) << i;
  }
  EXPECT_TRUE(drew_exactly(ctx.random, 3, 0));
}

TEST_F(ValleyShaping, DistancesWrapOverBothEdges) {
  // One mark at the corner checks that growth wraps over both map edges.
  ctx.water_grid[column_index(0, 0)] = 1;
  grow_water_distances(ctx.water_grid);
  EXPECT_EQ(distance(0, 0), 0);
  EXPECT_EQ(distance(511, 0), 1);
  EXPECT_EQ(distance(0, 511), 1);
  EXPECT_EQ(distance(1, 0), 1);
  // One step over each edge: 1 + 1.
  EXPECT_EQ(distance(511, 511), 2);
  EXPECT_EQ(distance(480, 480), 64);  // 32 + 32 across both edges
  EXPECT_EQ(distance(32, 32), 64);
  EXPECT_EQ(distance(0, 64), 64);
  // 32 + 33 = 65 exceeds the cap of 64, so the column keeps 255.
  EXPECT_EQ(distance(32, 33), 255);
  EXPECT_EQ(distance(0, 65), 255);
  EXPECT_EQ(distance(256, 256), 255);
}

TEST_F(ValleyShaping, DistanceIsToTheNearestWaterAndAnyNonZeroMarkIsWater) {
  ctx.water_grid[column_index(100, 100)] = 1;
  // The mark 7 counts as water just as 1 does.
  ctx.water_grid[column_index(100, 110)] = 7;
  grow_water_distances(ctx.water_grid);
  EXPECT_EQ(distance(100, 110), 0);
  EXPECT_EQ(distance(100, 104), 4);
  EXPECT_EQ(distance(100, 106), 4);
  // Both marks are 3 + 5 = 8 away from this column.
  EXPECT_EQ(distance(103, 105), 8);
  // 174 - 110 = 64 is the last distance grown; 175 is one step past it.
  EXPECT_EQ(distance(100, 174), 64);
  EXPECT_EQ(distance(100, 175), 255);
}

TEST_F(ValleyShaping, LoweringAtTheRow32BandEdge) {
  ctx.water_grid[column_index(32, 100)] = 1;
  shape_valleys(ctx);
  EXPECT_EQ(height(32, 100), 0.0f);  // water drops to 0
  // Row 32 has width 12. Distance 12 gives a fraction of 12 / 12, which is not below 1, so the
  // column keeps its height.
  EXPECT_EQ(height(32, 112), 10.0f);  // q = 12 / 12 is not below 1
  // The fraction is rounded to float before the power, so the expected value can be compared
  // exactly.
  const float f = static_cast<float>(11 / 12.0);
  EXPECT_EQ(height(32, 111), static_cast<float>(std::pow(static_cast<double>(f), 0.7) * 10));
  EXPECT_NEAR(height(32, 101), 10 * 0.176, 0.01);  // (1/12)^0.7
  EXPECT_LT(height(32, 101), height(32, 102));
}

// Row 31 has width 23.625 and row 32 has width 12. Rows 511 and 0 are neighbours over the edge,
// yet their widths are 23.975 and 12. So distance 23 is lowered in rows 31 and 511 but not in rows
// 32 and 0.
TEST_F(ValleyShaping, BandWidthDropsFromRow31ToRow32) {
  ctx.water_grid[column_index(31, 100)] = 1;
  ctx.water_grid[column_index(32, 300)] = 1;
  ctx.water_grid[column_index(511, 100)] = 1;
  ctx.water_grid[column_index(0, 300)] = 1;
  shape_valleys(ctx);
  const float f = static_cast<float>(23 / static_cast<double>(23.625f));
  EXPECT_EQ(height(31, 123), static_cast<float>(std::pow(static_cast<double>(f), 0.7) * 10));
  EXPECT_EQ(height(32, 323), 10.0f);
  EXPECT_LT(height(511, 123), 10.0f);  // d = 23.975 in the last row
  EXPECT_EQ(height(0, 323), 10.0f);     // d = 12 in row 0
}

// The stage grows distances only as far as a valley reaches: on random water
// masks it lowers every cell as the distances grown to 64 would, and no
// row's band reaches the next distance.
TEST_F(ValleyShaping, DistancesGrownToTheValleysReachLowerAsTheWholeGrowthWould) {
  // No row's band reaches valley_reach + 1, so distances beyond valley_reach never change a
  // height.
  for (int x = 0; x < world_size; ++x) ASSERT_FALSE(valley_fraction(valley_reach + 1, x)) << "row " << x;
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 3; ++round) {
    ctx.water_grid.fill(0);
    // The rounds place 40, 240 and 440 marks, some of which may land on the same column.
    for (int k = 0; k < 40 + round * 200; ++k) ctx.water_grid[rng() % world_columns] = 1;
    for (float& e : ctx.elevation) e = std::uniform_real_distribution<float>(0, 40)(rng);
    // The expected heights come from a full growth to 64 on a copy, so the stage's own water_grid
    // stays untouched.
    std::array<uint8_t, world_columns> distances = ctx.water_grid;
    grow_water_distances(distances);
    height_field expected = ctx.elevation;
    for (int x = 0; x < world_size; ++x)
      for (int y = 0; y < world_size; ++y) {
        const int i = column_index(x, y);
        if (const std::optional<float> f = valley_fraction(distances[i], x))
          expected[i] = static_cast<float>(valley_pow_0_7(*f) * expected[i]);
      }
    shape_valleys(ctx);
    // Bit patterns are compared, so the sign of zero must match as well as the value.
    for (int i = 0; i < world_columns; ++i)
      ASSERT_EQ(std::bit_cast<uint32_t>(ctx.elevation[i]), std::bit_cast<uint32_t>(expected[i]))
          << "round " << round << " column " << i;
  }
}

// The bit rings give the distances of the plain ring growth: on no water,
// on water everywhere, on a single cell at the corner, and on random masks
// from sparse to dense, grown to the valleys' reach and to 64.
TEST_F(ValleyShaping, BitRingsGiveThePlainGrowthsDistances) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  // Masks 0, 1 and 2 are no water, water everywhere, and a single corner cell marked 7. The loop
  // below adds four random masks.
  std::vector<std::array<uint8_t, world_columns>> masks(3);
  masks[1].fill(1);
  masks[2][column_index(511, 511)] = 7;
  for (int count : {1, 30, 2000, 60000}) {
    auto& m = masks.emplace_back();
    for (int k = 0; k < count; ++k) m[rng() % world_columns] = 1;
  }
  for (size_t k = 0; k < masks.size(); ++k)
    for (int farthest : {1, valley_reach, 64}) {
      std::array<uint8_t, world_columns> plain = masks[k], fast = masks[k];
      grow_water_distances(plain, farthest);
      water_distances(fast, farthest);
      ASSERT_EQ(plain, fast) << "mask " << k << ", grown to " << farthest;
    }
}

}  // namespace
}  // namespace vormap
