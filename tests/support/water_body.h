// Whether a map's water is one body: the largest 4-connected set of water
// columns (height 0; not joined over the map's edges), its share of all the
// water columns, and how far across the map it reaches perpendicular to the
// lake's edge. The variants' tests and bench/variant_spread measure rivers
// with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vormap::testing {

struct water_body {
  double share = 0;  // of all water columns; 0 without water
  double reach = 0;  // rows (or columns) it spans, over 512
};

// `heights` holds column_height at x * 512 + y; `across_x` measures the
// reach along x (a lake on the east or west edge), else along y.
inline water_body largest_water_body(std::span<const int32_t> heights, bool across_x) {
  constexpr int n = 512;
  std::vector<int> body(static_cast<size_t>(n) * n, -1);
  std::vector<int> stack;
  int water = 0, best = 0, best_low = 0, best_high = -1;
  for (int start = 0; start < n * n; ++start) {
    if (heights[start] != 0) continue;
    ++water;
    if (body[start] >= 0) continue;
    int size = 0, low = n, high = -1;
    body[start] = start;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i / n, y = i % n;
      ++size;
      low = std::min(low, across_x ? x : y);
      high = std::max(high, across_x ? x : y);
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : next) {
        if (nx < 0 || nx >= n || ny < 0 || ny >= n) continue;
        const int j = nx * n + ny;
        if (heights[j] == 0 && body[j] < 0) {
          body[j] = start;
          stack.push_back(j);
        }
      }
    }
    if (size > best) best = size, best_low = low, best_high = high;
  }
  if (water == 0) return {};
  return {static_cast<double>(best) / water, static_cast<double>(best_high - best_low + 1) / n};
}

}  // namespace vormap::testing
