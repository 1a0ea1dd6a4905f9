// The map behind a Python vormap.Map, held cheaply: a kept map is its .vxl
// file and its column heights, a few MiB, however it was made. Its voxel
// grids (about 85 MiB) are made again only while something reads them, and
// the figures and pictures come from the file. No Python here: the bindings
// call these with the interpreter's lock released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vormap/vormap.h>

#include "maptools/map_figures.h"
#include "maptools/map_preview.h"
#include "maptools/map_stats.h"
#include "vxl/vxl_reader.h"

namespace vormap {

// What every copy of a map shares; never changed once made.
struct kept_map {
  std::vector<uint8_t> file;     // the whole .vxl file
  std::vector<int32_t> heights;  // column (x, y) at column_index(x, y)
  // How a generated map was made (seed, variant, debug, threads); nothing
  // for a map read from a file.
  std::optional<map_options> options;
  std::string source;  // the path it was read from ("" for bytes)
};

struct python_map {
  std::shared_ptr<const kept_map> kept;
  // The voxel grids while any view of them lives (see voxel_grids_of).
  std::weak_ptr<const map> grids;
  // The figures, once asked for.
  std::optional<map_figures> figures;

  bool from_file() const { return !kept->options; }
};

// The map of `options` (checked by generate). Its grids are made, encoded
// and let go.
python_map generate_python_map(const map_options& options);

// The map of a whole .vxl file, or nothing with `error` filled when the file
// is damaged (as decode_vxl reports it). A file keeps no extruded heights,
// so a column's height is the z of its top solid voxel (-1 for an empty
// column).
// `source` is the path it was read from ("" for bytes).
std::optional<python_map> decode_python_map(std::vector<uint8_t> file, std::string source, vxl_error& error);

// The map's voxel grids, made again: a generated map by generating it again
// (the same grids, hidden voxels' colours included), a map read from a file
// from the file, turned the generator's way up (z = 0 the bottom), a solid
// voxel the file stores no colour for with colour 0.
std::shared_ptr<const map> make_voxel_grids(const kept_map& kept);

// The figures, from the file.
map_figures figures_of_file(const std::vector<uint8_t>& file);

// The preview or heightmap from the file's column tops, always RGB.
image preview_of(const kept_map& kept, bool heightmap, height_scale scale_kind);
// `picture` `scale` times larger (each pixel a scale x scale block), RGB.
image enlarge_rgb(const image& picture, int scale);

}  // namespace vormap
