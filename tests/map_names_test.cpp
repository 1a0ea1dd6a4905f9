// A map's name: every name a program prints reads back, in the C++ and the C
// library alike, as the same options and the same map; values that make no
// map are refused with a message, never named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vormap/vormap.h"
#include "vormap/vormap_c.h"

namespace vormap {
namespace {

std::string c_name(const map_options& o) {
  vormap_options c;
  vormap_options_init(&c);
  c.seed = o.seed;
  c.lake = static_cast<int>(o.lake);
  c.symmetry = static_cast<int>(o.symmetry);
  c.keep = static_cast<int>(o.keep);
  c.water = o.water;
  c.trees = o.trees;
  c.hills = o.hills;
  char buffer[512];
  const int n = vormap_options_name(&c, buffer, sizeof buffer);
  return n < 0 ? "(refused)" : std::string(buffer, static_cast<size_t>(n));
}

std::vector<uint8_t> map_bytes(map_options o) {
  o.threads = 2;
  return encode_vxl(generate(o), 2);
}

// Names as typed: what each reads as (its canonical name), or its message.
TEST(MapNames, HostileNamesReadAsTheirCanonicalNameOrSayWhatIsWrong) {
  const std::string zeros(400, '0');
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Tiny factors have no short plain name: refused, not named with an exponent.
      {"1:water=0.0001", "map name '1:water=0.0001': water '0.0001' is too small: a factor above 0 is at least 0.001"},
      {"1:water=1e-04", "map name '1:water=1e-04': water '1e-04' is not a decimal number such as 1.5"},
      {"1:trees=0.00099999", "map name '1:trees=0.00099999': trees '0.00099999' is too small: a factor above 0 is at least 0.001"},
      {"1:water=0.001", "1:water=0.001"},
      {"1:water=0.0010000", "1:water=0.001"},
      {"1:water=0.0012345678901234567", "1:water=0.0012345678901234567"},
      {"1:water=0.0000", "1:water=0"},
      {"1:water=-0", "map name '1:water=-0': water '-0' is not a decimal number such as 1.5"},
      // Any number of digits: read as the number they write.
      {"1:water=1.5" + zeros, "1:water=1.5"},
      {"1:water=" + zeros + "1.5", "1:water=1.5"},
      // (A long value is cut short in the message: "...' is ..." matches its end.)
      {"1:water=0." + zeros + "1", "...' is too small: a factor above 0 is at least 0.001"},
      {"1:water=1" + zeros, "...' is outside 0 to 2"},
      {"1:water=1.5" + zeros + "x", "...' is not a decimal number such as 1.5"},
      // A seed of digits beyond 64 bits is out of range, not malformed.
      {"99999999999999999999", "map name '99999999999999999999': the seed is outside -2147483648 to 2147483647"},
      {"-99999999999999999999", "map name '-99999999999999999999': the seed is outside -2147483648 to 2147483647"},
      {"1234:", "map name '1234:': nothing after ':'"},
  };
  for (const auto& [text, expected] : cases) {
    map_options o;
    const std::string why = parse_map_name(text, o);
    const std::string got = why.empty() ? map_name(o) : why;
    if (expected.starts_with("..."))
      EXPECT_TRUE(got.ends_with(expected.substr(3))) << got;
    else
      EXPECT_EQ(got, expected) << text.substr(0, 60);
  }
}

// Options from C, C++ or Python that make no map: refused by every door
// with check_map_options' text; values that do make one get their name.
TEST(MapNames, OptionsOutsideTheirRangesHaveNoName) {
  struct option_case {
    void (*set)(map_options&);
    std::string expected;  // the name, or the message
  };
  const std::vector<option_case> cases = {
      {[](map_options& o) { o.water = 0.0001; }, "water 0.0001 is too small: a factor above 0 is at least 0.001"},
      {[](map_options& o) { o.water = 5e-324; }, "water 5e-324 is too small: a factor above 0 is at least 0.001"},
      {[](map_options& o) { o.trees = std::nextafter(smallest_factor, 0.0); },
       "trees 0.0009999999999999998 is too small: a factor above 0 is at least 0.001"},
      {[](map_options& o) { o.water = -0.0; }, "1:water=0"},
      {[](map_options& o) { o.water = -5e-324; }, "water -5e-324 is outside 0 to 2"},
      {[](map_options& o) { o.water = NAN; }, "water not a number is outside 0 to 2"},
      {[](map_options& o) { o.hills = INFINITY; }, "hills infinity is outside 0.25 to 1.75"},
      {[](map_options& o) { o.hills = 1e300; }, "hills 1e300 is outside 0.25 to 1.75"},
      {[](map_options& o) { o.symmetry = static_cast<map_symmetry>(7); }, "unknown symmetry"},
      {[](map_options& o) { o.lake = static_cast<lake_edge>(41); }, "unknown lake edge"},
      {[](map_options& o) { o.keep = static_cast<map_half>(2); }, "unknown half to keep"},
  };
  for (const option_case& c : cases) {
    map_options o;
    o.seed = 1;
    c.set(o);
    const std::string why = check_map_options(o);
    if (why.empty()) {
      EXPECT_EQ(map_name(o), c.expected);
      EXPECT_EQ(c_name(o), c.expected);
      continue;
    }
    EXPECT_EQ(why, c.expected);
    try {
      (void)map_name(o);
      ADD_FAILURE() << c.expected << ": named";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.expected);
    }
    EXPECT_EQ(c_name(o), "(refused)") << c.expected;
  }
}

TEST(MapNames, MinusZeroMakesTheMapOfZero) {
  map_options zero, minus_zero;
  zero.seed = minus_zero.seed = 7;
  zero.water = 0.0;
  minus_zero.water = -0.0;
  minus_zero.trees = -0.0;
  zero.trees = 0.0;
  EXPECT_EQ(map_name(minus_zero), "7:water=0,trees=0");
  EXPECT_EQ(map_bytes(minus_zero), map_bytes(zero));
}

// A random factor of f: the ends of its range, the smallest above 0, one
// beside them, the long ones just above the smallest, and any in between.
double random_factor(std::mt19937_64& random, double low, double high) {
  const double least = std::max(low, smallest_factor);
  std::uniform_real_distribution<double> any(least, high);
  switch (random() % 9) {
    case 0: return low;
    case 1: return high;
    case 2: return least;
    case 3: return std::nextafter(least, high);
    case 4: return std::nextafter(high, low);
    case 5: return low == 0 ? -0.0 : low;
    case 6: return std::uniform_real_distribution<double>(least, std::min(high, least * 10))(random);
    case 7: return 1.0;
    default: return any(random);
  }
}

map_options random_options(std::mt19937_64& random) {
  map_options o;
  o.seed = static_cast<int32_t>(static_cast<uint32_t>(random()));
  o.lake = static_cast<lake_edge>(random() % 4);
  o.symmetry = static_cast<map_symmetry>(random() % 3);
  o.keep = static_cast<map_half>(random() % 2);
  o.water = random_factor(random, water_min, water_max);
  o.trees = random_factor(random, trees_min, trees_max);
  o.hills = random_factor(random, hills_min, hills_max);
  return o;
}

void expect_same_options(const map_options& got, const map_options& want, const std::string& name) {
  EXPECT_EQ(got.seed, want.seed) << name;
  EXPECT_EQ(got.lake, want.lake) << name;
  EXPECT_EQ(got.symmetry, want.symmetry) << name;
  if (want.symmetry != map_symmetry::none) {
    EXPECT_EQ(got.keep, want.keep) << name;
  }
  EXPECT_EQ(got.water, want.water) << name;
  EXPECT_EQ(got.trees, want.trees) << name;
  EXPECT_EQ(got.hills, want.hills) << name;
}

// parse(name(options)) is the options, in C++ and in C; the name is plain
// decimal and short; a few of them also make the same map bytes.
TEST(MapNames, EveryNameReadsBackAsItsOptionsAndItsMap) {
  // VORMAP_TEST_SEED repeats a run.
  const char* given = std::getenv("VORMAP_TEST_SEED");
  const uint64_t seed = given != nullptr ? std::strtoull(given, nullptr, 10) : std::random_device()();
  std::mt19937_64 random(seed);
  std::cout << "random seed of the options: " << seed << " (VORMAP_TEST_SEED)\n";
  for (int i = 0; i < 20000; ++i) {
    const map_options o = random_options(random);
    const std::string name = map_name(o);
    for (const std::string key : {"water=", "trees=", "hills="}) {
      const size_t at = name.find(key);
      if (at == std::string::npos) continue;
      const std::string value = name.substr(at + key.size(), name.find(',', at) - at - key.size());
      ASSERT_EQ(value.find_first_not_of("0123456789."), std::string::npos) << name;
    }
    ASSERT_LE(name.size(), 160u) << name;
    map_options back;
    ASSERT_EQ(parse_map_name(name, back), "") << name;
    expect_same_options(back, o, name);
    EXPECT_EQ(map_name(back), name);
    EXPECT_EQ(c_name(o), name);
    vormap_options c;
    vormap_options_init(&c);
    ASSERT_EQ(vormap_options_from_name(name.c_str(), &c), VORMAP_OK) << name;
    EXPECT_EQ(c.water, o.water) << name;
    EXPECT_EQ(c.trees, o.trees) << name;
    EXPECT_EQ(c.hills, o.hills) << name;
    if (i < 10) {
      EXPECT_EQ(map_bytes(back), map_bytes(o)) << name;
    }
  }
}

}  // namespace
}  // namespace vormap
