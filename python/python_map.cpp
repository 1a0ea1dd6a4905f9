/*
 * Turns a map into its kept form and back. A generated map keeps its encoded file and the
 * generator's column heights. A decoded file is walked once to find each column's top, and its
 * bytes are kept as they came. Every later product walks the kept file again through
 * for_each_column, one column at a time in the file's y-then-x order: rebuilt voxel grids for a
 * file map, figures and previews. So no full voxel grid is held between calls. A generated map's
 * grids come from generating it again instead.
 */
#include "python/python_map.h"

#include <algorithm>
#include <utility>

#include "api/map_state.h"
#include "world/voxel_world.h"

namespace vormap {
namespace {

// Decodes the columns of a whole file one at a time, in the file's order,
// and hands each to visit(x, y, states, colors) in file z order (z = 0 the
// top). False with `error` filled, as decode_vxl fills it, when the file is
// damaged; columns before the damage have been visited.
template <class Visit>
bool for_each_column(std::span<const uint8_t> file, vxl_error& error, Visit&& visit) {
  // One column's states and colours, reused for every column of the file rather than allocated per
  // column.
  alignas(64) uint8_t states[world_height];
  alignas(64) uint32_t colors[world_height];
  // Byte offset into the file, advanced by decode_vxl_column past each column it reads, so the
  // columns must be read in exactly this nesting: y outer, x inner.
  size_t pos = 0;
  for (int y = 0; y < world_size; ++y) {
    for (int x = 0; x < world_size; ++x) {
      if (!decode_vxl_column(file, pos, x, y, std::span<uint8_t, world_height>(states),
                             std::span<uint32_t, world_height>(colors), error))
        return false;
      visit(x, y, static_cast<const uint8_t*>(states), static_cast<const uint32_t*>(colors));
    }
  }
  // Every column decoded but bytes left over: the file is still refused, with the offset where the
  // excess starts and x and y of -1 (no column), e.g. a 1000-byte tail gives "1000 trailing bytes
  // after the last column".
  if (pos != file.size()) {
    error = {pos, -1, -1, std::to_string(file.size() - pos) + " trailing bytes after the last column"};
    return false;
  }
  return true;
}

// The top of a column in file z order: its height, state and stored colour.
column_top top_of(const uint8_t* states, const uint32_t* colors) {
  // Scans from file z 0, the top, downward, so the first non-empty state is the top voxel. Its
  // height is turned into the z-up frame: file z 0 is height world_height - 1, so with a height of
  // 64, file z 5 gives 58. Only the coloured state carries its colour; other solid states give
  // colour 0.
  for (int z = 0; z < world_height; ++z) {
    if (states[z] != vxl_empty) return {world_height - 1 - z, states[z], states[z] == vxl_colored ? colors[z] : 0};
  }
  return {};
}

}  // namespace

python_map generate_python_map(const map_options& options) {
  auto kept = std::make_shared<kept_map>();
  {
    // Scoped so that the whole map, with its voxel grids, is destroyed as soon as the file and
    // heights are copied out; only those two outlive the block.
    const map m = generate(options);
    kept->file = encode_vxl(m, options.threads);
    const std::span<const int32_t> heights = m.column_heights();
    kept->heights.assign(heights.begin(), heights.end());
  }
  // Asks to drop the encoder's spare capacity, since every copy of the map shares this buffer for
  // as long as any lives.
  kept->file.shrink_to_fit();
  kept->options = options;
  // No grids and no figures yet: the module fills both lazily.
  return python_map{std::move(kept), {}, std::nullopt};
}

std::optional<python_map> decode_python_map(std::vector<uint8_t> file, std::string source, vxl_error& error) {
  auto kept = std::make_shared<kept_map>();
  kept->source = std::move(source);
  // Every entry starts at -1; a damaged file returns before use, so on success every column has
  // been overwritten with its top's height.
  kept->heights.assign(world_columns, -1);
  const bool whole = for_each_column(file, error, [&](int x, int y, const uint8_t* states, const uint32_t* colors) {
    kept->heights[column_index(x, y)] = top_of(states, colors).height;
  });
  // A damaged file gives no map, and the partly filled heights go with `kept`.
  if (!whole) return std::nullopt;
  // Only a whole file is kept; its spare capacity is released before it moves into the shared kept
  // map.
  file.shrink_to_fit();
  kept->file = std::move(file);
  return python_map{std::move(kept), {}, std::nullopt};
}

std::shared_ptr<const map> make_voxel_grids(const kept_map& kept) {
  // A generated map is made again from its options rather than decoded, which brings back the
  // voxel colours that the file leaves out.
  if (kept.options) return std::make_shared<const map>(generate(*kept.options));
  auto world = voxel_world::create();
  vxl_error error;
  // The file was whole when the map was made from it.
  for_each_column(kept.file, error, [&](int x, int y, const uint8_t* states, const uint32_t* colors) {
    // Grid index of (x, y, 0); the loop writes the column's z levels at base + z.
    const int base = world_index(x, y, 0);
    for (int z = 0; z < world_height; ++z) {
      // The file is top-down and the grid bottom-up: grid z reads file z world_height - 1 - z, so
      // grid z 0, the bottom, takes the file's last entry.
      const uint8_t state = states[world_height - 1 - z];
      world->voxel_solid[base + z] = state != vxl_empty ? 1 : 0;
      world->voxel_color[base + z] = state == vxl_colored ? colors[world_height - 1 - z] : 0;
    }
  });
  // The heights come from the kept ones, which for a file map are the tops found while it was
  // decoded.
  std::copy(kept.heights.begin(), kept.heights.end(), world->column_height.begin());
  auto state = std::make_unique<detail::map_state>();
  state->world = std::move(world);
  return std::make_shared<const map>(map(std::move(state)));
}

// One pass over the file feeds every column to the builder; the error is not read, because a kept
// file was whole when its map was made.
map_figures figures_of_file(const std::vector<uint8_t>& file) {
  figures_builder builder;
  vxl_error error;
  for_each_column(file, error, [&](int x, int y, const uint8_t* states, const uint32_t* colors) {
    builder.add_column(x, y, file_column_view(states, colors));
  });
  return builder.finish();
}

image enlarge_rgb(const image& picture, int scale) {
  // Nearest-neighbour enlargement: output pixel (x, y) copies source pixel (x / scale, y / scale),
  // so with scale 2 the four output pixels (0..1, 0..1) all copy source (0, 0).
  image out{picture.width * scale, picture.height * scale, 3, {}};
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* from = &picture.pixels[(static_cast<size_t>(y / scale) * picture.width + x / scale) * picture.channels];
      uint8_t* to = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 3];
      // A one-channel source is spread to grey by copying its channel 0 into all three channels; a
      // three-channel source is copied channel by channel.
      for (int c = 0; c < 3; ++c) to[c] = from[picture.channels == 3 ? c : 0];
    }
  }
  return out;
}

image preview_of(const kept_map& kept, bool heightmap, height_scale scale_kind) {
  // One top per column at y * world_size + x, filled in the same pass that decodes the file.
  std::vector<column_top> tops(world_columns);
  vxl_error error;
  for_each_column(kept.file, error, [&](int x, int y, const uint8_t* states, const uint32_t* colors) {
    tops[y * world_size + x] = top_of(states, colors);
  });
  return heightmap ? render_heightmap(tops, scale_kind) : render_preview(tops);
}

}  // namespace vormap
