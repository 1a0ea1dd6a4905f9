/*
 * Tests vegetation: density by map row, the tree chance, which outcome `plant_site` gives and how
 * many generator draws it takes, the voxel shapes of trees and bushes, the row cutoff of
 * `place_vegetation`, and that `vegetation_reach` covers every plant of generated worlds. The
 * fixture predicts `plant_site` from a second generator seeded the same way. Word 0 is tested
 * against density, the low two bits of words 1 and 2 jitter x and y, word 3 is tested against the
 * tree chance, and word 4 gives the crown bit or the bush choice. Later words give bush heights.
 * Draw counts are found by locating the generator's next value in that peeked sequence.
 */
#include "generator/vegetation/place_vegetation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "generator/generate_map.h"
#include "generator/random/random.h"
#include "generator/terrain/height_fields.h"
#include "tests/support/stage_test.h"
#include "world/voxel_world.h"

namespace vormap {
namespace {

TEST(VegetationDensity, KnownValuesAcrossTheRows) {
  // Sampled rows 6, 13, ... 125 all have density 0.75, and their tree chance is 0.5625, which is
  // 0.75 squared.
  for (int gx = 6; gx <= 125; gx += 7) {
    EXPECT_EQ(vegetation_density(gx), 0.75) << gx;
    EXPECT_EQ(tree_chance(vegetation_density(gx)), 0.5625) << gx;
  }
  EXPECT_EQ(vegetation_density(258), 0.3662116527557373);
  EXPECT_EQ(vegetation_density(377), 0.0016516149044036865);
  for (int gx = 384; gx <= 503; gx += 7) EXPECT_EQ(vegetation_density(gx), 0.0) << gx;
}

class Vegetation : public StageTest {
 protected:
  // A flat world of one ground height, elevation equal to it everywhere.
  void flat_world(int height) {
    // Clearing first means voxels from an earlier seed cannot be mistaken for this seed's plants.
    world.clear();
    ctx.elevation.fill(static_cast<float>(height));
    world.column_height.fill(height);
    for (int x = 0; x < world_size; ++x)
      for (int y = 0; y < world_size; ++y) world.fill_column_span(x, y, 0, height, 0x80808080u);
  }

  // A fresh generator with the same seed yields the words that `plant_site` will draw, in order.
  static std::vector<uint32_t> peek(int32_t seed, int n) {
    random_generator random;
    random.seed(seed);
    std::vector<uint32_t> v;
    for (int k = 0; k < n; ++k) v.push_back(random.u32());
    return v;
  }

  // How many draws `plant_site` took, found by where the generator stands.
  int draws_taken(int32_t seed, const std::vector<uint32_t>& sequence) {
    const uint32_t next = ctx.random.u32();
    for (size_t k = 0; k < sequence.size(); ++k)
      if (sequence[k] == next) return static_cast<int>(k);
    ADD_FAILURE() << "seed " << seed << ": generator position not found";
    return -1;
  }

  // Divides by 2^32, mapping a word into [0, 1). So a density of 1.0 never rejects a site.
  static double unit(uint32_t w) { return static_cast<double>(w) / 4294967296.0; }

  // Finds a seed that grows a tree at the site with the wanted crown bit, and
  // returns the tree's jittered position.
  std::pair<int, int> grow_tree(bool crown_bit) {
    for (int32_t seed = 0; seed < 500; ++seed) {
      const auto w = peek(seed, 8);
      // A seed qualifies when w[0] passes density 0.75, w[3] wins the tree chance 0.5625, and bit
      // 2 of w[4] matches the wanted crown bit.
      if (!(unit(w[0]) < 0.75) || !(unit(w[3]) < 0.5625) || ((w[4] & 4u) != 0) != crown_bit) continue;
      flat_world(10);
      ctx.random.seed(seed);
      EXPECT_EQ(plant_site(ctx, 125, 251, 0.75), site_outcome::tree);
      // The low two bits of w[1] and w[2] shift the tree by 0..3, e.g. w[1] & 3 = 2 puts it at x
      // 127.
      return {125 + static_cast<int>(w[1] & 3u), 251 + static_cast<int>(w[2] & 3u)};
    }
    ADD_FAILURE() << "no seed grows this tree";
    return {0, 0};
  }

  // The colours of z = 11..18 of one column, 0 where empty.
  std::vector<uint32_t> column_above_ground(int x, int y) {
    std::vector<uint32_t> v;
    for (int z = 11; z <= 18; ++z) {
      const int i = world_index(x, y, z);
      v.push_back(world.voxel_solid[i] ? world.voxel_color[i] : 0u);
    }
    return v;
  }
};

// One parameter row: a flat ground height, a density, the outcome to find, and the draws that
// outcome must take.
struct draw_case {
  const char* name;
  int ground;           // flat ground height
  site_outcome outcome; // wanted outcome
  int draws;            // draws the outcome takes
  double density;
};

class SiteDraws : public Vegetation, public ::testing::WithParamInterface<draw_case> {};

// Searches seeds for one that gives the wanted outcome and checks the number
// of draws it took and that the outcome follows from the drawn values.
TEST_P(SiteDraws, EachOutcomeTakesItsDraws) {
  const draw_case& k = GetParam();
  flat_world(k.ground);
  const double chance = tree_chance(k.density);
  bool seen = false;
  for (int32_t seed = 0; seed < 400 && !seen; ++seed) {
    const auto w = peek(seed, 16);
    ctx.random.seed(seed);
    const site_outcome got = plant_site(ctx, 125, 251, k.density);
    // Draws are counted for every seed before filtering. Each seed reseeds the generator, so the
    // extra value read here does not leak into the next seed.
    const int taken = draws_taken(seed, w);
    if (got != k.outcome) continue;
    seen = true;
    EXPECT_EQ(taken, k.draws) << "seed " << seed;
    // The drawn words must explain the outcome: a tree needs w[3] below the chance; a bush choice
    // rests on w[4], large below the chance and small at or above it.
    if (k.outcome == site_outcome::tree) {
      EXPECT_LT(unit(w[3]), chance) << "seed " << seed;
    } else if (k.outcome == site_outcome::large_bush) {
      EXPECT_LT(unit(w[4]), chance) << "seed " << seed;
    } else if (k.outcome == site_outcome::small_bush) {
      EXPECT_GE(unit(w[4]), chance) << "seed " << seed;
    }
  }
  EXPECT_TRUE(seen) << "no seed below 400 gave this outcome";
}

// Rejection by density takes 1 draw. Unplantable ground (0, 1, 59) takes 3: density and the two
// jitters. A tree takes 5 (w[0..4]), a small bush 6 (w[0..5]), and a large bush 9 (w[0..8]).
INSTANTIATE_TEST_SUITE_P(
    Table, SiteDraws,
    ::testing::Values(draw_case{"rejected_by_density", 10, site_outcome::none, 1, 0.3},
                      draw_case{"tree", 10, site_outcome::tree, 5, 0.75},
                      draw_case{"large_bush", 10, site_outcome::large_bush, 9, 0.75},
                      draw_case{"small_bush", 10, site_outcome::small_bush, 6, 0.75},
                      draw_case{"water_is_never_planted", 0, site_outcome::none, 3, 1.0},
                      draw_case{"ground_one_is_too_low", 1, site_outcome::none, 3, 1.0},
                      draw_case{"ground_59_is_too_high", 59, site_outcome::none, 3, 1.0},
                      draw_case{"ground_56_wins_a_bush_not_a_tree", 56, site_outcome::large_bush, 9, 0.75},
                      draw_case{"ground_58_falls_back_to_small_bush", 58, site_outcome::small_bush, 6, 0.75},
                      draw_case{"ground_55_still_grows_trees", 55, site_outcome::tree, 5, 0.75}),
    [](const auto& info) { return std::string(info.param.name); });

// Ground 57 with seeds that would grow a tree on low ground: the site must still not be a tree,
// and it takes a bush's draws instead.
TEST_F(Vegetation, HighGroundThatWinsTheTreeDrawGetsABush) {
  flat_world(57);
  for (int32_t seed = 0; seed < 200; ++seed) {
    const auto w = peek(seed, 16);
    if (!(unit(w[0]) < 0.75) || !(unit(w[3]) < 0.5625)) continue;
    ctx.random.seed(seed);
    const site_outcome got = plant_site(ctx, 125, 251, 0.75);
    EXPECT_NE(got, site_outcome::tree) << "seed " << seed;
    EXPECT_EQ(draws_taken(seed, w), got == site_outcome::large_bush ? 9 : 6) << "seed " << seed;
    return;
  }
  FAIL() << "no seed wins the tree draw";
}

TEST_F(Vegetation, SteepGroundIsLeftBare) {
  flat_world(10);
  // A cliff: every column of rows 100..110 is much higher than the next row.
  for (int x = 100; x <= 110; ++x)
    for (int y = 0; y < world_size; ++y) ctx.elevation[column_index(x, y)] = static_cast<float>(x % 2 == 0 ? 30 : 10);
  int planted = 0;
  for (int32_t seed = 0; seed < 50; ++seed) {
    ctx.random.seed(seed);
    // Density 1.0 never rejects, and the jittered site stays within rows 104..107 of the cliff.
    planted += plant_site(ctx, 104, 251, 1.0) != site_outcome::none;
  }
  EXPECT_EQ(planted, 0);
}

TEST_F(Vegetation, TreeShapeForBothCrownBits) {
  constexpr uint32_t T = trunk_color, C = crown_color;
  for (bool bit : {true, false}) {
    const auto [x, y] = grow_tree(bit);
    // The crown bit moves the crown base down by one, making the trunk two voxels tall instead of
    // three.
    const int c = bit ? 13 : 14;  // crown base: ground 10, first free voxel 11
    std::vector<uint32_t> middle = bit ? std::vector<uint32_t>{T, T, C, C, C, C, 0, 0}
                                       : std::vector<uint32_t>{T, T, T, C, C, C, C, 0};
    EXPECT_EQ(column_above_ground(x, y), middle) << "crown bit " << bit;
    // The map's key is how many voxels above the crown base a column reaches. The four side
    // columns get three crown voxels, the diagonals two, and the outer ring at distance 2 one.
    std::map<int, std::vector<std::pair<int, int>>> tops = {
        {2, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}},
        {1, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
        {0, {{-2, -1}, {-2, 0}, {-2, 1}, {2, -1}, {2, 0}, {2, 1}, {-1, -2}, {0, -2}, {1, -2}, {-1, 2}, {0, 2}, {1, 2}}}};
    for (const auto& [height, columns] : tops) {
      for (auto [dx, dy] : columns) {
        std::vector<uint32_t> expected(8, 0u);
        for (int z = c; z <= c + height; ++z) expected[z - 11] = C;
        EXPECT_EQ(column_above_ground(x + dx, y + dy), expected) << dx << "," << dy << " crown bit " << bit;
      }
    }
    // The ring's corners and columns 3 away stay empty, which bounds the crown to a rounded 5 by
    // 5.
    for (auto [dx, dy] : {std::pair{-2, -2}, {-2, 2}, {2, -2}, {2, 2}, {3, 0}, {0, 3}})
      EXPECT_EQ(column_above_ground(x + dx, y + dy), std::vector<uint32_t>(8, 0u)) << dx << "," << dy;
  }
}

TEST_F(Vegetation, BushesStartAtTheSiteBaseAndAreTwoOrThreeTall) {
  for (int32_t seed = 0; seed < 300; ++seed) {
    flat_world(10);
    ctx.random.seed(seed);
    const site_outcome got = plant_site(ctx, 125, 251, 0.75);
    if (got != site_outcome::large_bush && got != site_outcome::small_bush) continue;
    const auto w = peek(seed, 16);
    const int x = 125 + static_cast<int>(w[1] & 3u), y = 251 + static_cast<int>(w[2] & 3u);
    if (got == site_outcome::small_bush) {
      std::vector<uint32_t> expected(8, 0u);
      // A small bush spans z 11 to 12 plus bit 0 of w[5], so it is 2 or 3 voxels tall.
      for (int z = 11; z <= 12 + static_cast<int>(w[5] & 1u); ++z) expected[z - 11] = small_bush_color;
      EXPECT_EQ(column_above_ground(x, y), expected) << "seed " << seed;
    } else {
      // A large bush covers a 2 by 2 block, each column's height taken from bit 0 of w[5]..w[8].
      // These are the 9 draws counted above.
      int bit = 5;
      for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        std::vector<uint32_t> expected(8, 0u);
        for (int z = 11; z <= 12 + static_cast<int>(w[bit] & 1u); ++z) expected[z - 11] = large_bush_color;
        EXPECT_EQ(column_above_ground(x + dx, y + dy), expected) << "seed " << seed << " column " << dx << "," << dy;
        ++bit;
      }
    }
  }
}

TEST_F(Vegetation, NothingGrowsFromRow384On) {
  flat_world(10);
  ctx.random.seed(5);
  place_vegetation(ctx);
  int low = 0, high = 0;
  for (int x = 0; x < world_size; ++x)
    for (int y = 0; y < world_size; ++y) {
      // With ground at 10, a solid voxel at z 11 means something was planted on that column.
      const bool planted = world.voxel_solid[world_index(x, y, 11)] != 0;
      (x < 384 ? low : high) += planted;
    }
  // The lower bound keeps the zero count from row 384 on from passing on an empty map.
  EXPECT_GT(low, 1000);
  EXPECT_EQ(high, 0);
}

// Every voxel the vegetation adds above the ground lies in a column of its
// reach, for the specified map and for variants that turn it, grow more
// trees, or mirror a half; the specified map's reach stops short of the
// green start area, and a map without trees has none.
TEST(VegetationReach, HoldsEveryPlantAboveTheGround) {
  map_variant north;
  north.lake_turns = 1;
  north.trees = 2;
  map_variant mirror;
  mirror.symmetry = 1;
  mirror.keep_green = true;
  for (const map_variant& variant : {map_variant{}, north, mirror}) {
    // Holds one flag per column, indexed like `world_columns`.
    const std::vector<bool> reach = vegetation_reach(variant);
    for (int32_t seed : {3, -40}) {
      const std::unique_ptr<voxel_world> world = generate_world(seed, false, variant, 2);
      long plants = 0;
      for (int c = 0; c < world_columns; ++c) {
        const int h = world->column_height[c];
        for (int z = h + 1; z < world_height; ++z)
          if (world->voxel_solid[static_cast<size_t>(c) * world_height + z] != 0) {
            ++plants;
            ASSERT_TRUE(reach[c]) << "seed " << seed << ", column " << c / world_size << ", " << c % world_size;
          }
      }
      EXPECT_GT(plants, 1000) << "seed " << seed;
    }
  }
  const std::vector<bool> specified = vegetation_reach({});
  // Rows 383 and beyond are excluded from the specified map's reach.
  for (int x = 383; x < world_size; ++x)
    for (int y = 0; y < world_size; ++y) ASSERT_FALSE(specified[column_index(x, y)]) << x << ", " << y;
  map_variant bare;
  bare.trees = 0;
  const std::vector<bool> none = vegetation_reach(bare);
  // A map with trees set to 0 has a reach with no columns at all.
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

}  // namespace
}  // namespace vormap
