// The Python module `vormap`: maps made or read as objects whose grids are
// numpy views of the map's own memory, their files, figures and previews,
// and the search over many seeds. Every long computation runs with the
// interpreter's lock released, so Python threads make maps in parallel.
#include <Python.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vormap/vormap.h>

#include "api/map_state.h"
#include "maptools/map_figures.h"
#include "maptools/png_writer.h"
#include "python/python_map.h"
#include "python/seed_search.h"
#include "util/platform/files.h"
#include "util/platform/output_file.h"
#include "vxl/vxl_reader.h"
#include "vxl/vxl_writer.h"
#include "python/python_errors.h"

namespace py = pybind11;

namespace vormap {
namespace {

// Upper bound for threads= in generate(), vxl() and save(), and for a pickled map's threads.
constexpr int max_threads = 256;
constexpr const char* option_keys[] = {"lake", "symmetry", "keep", "water", "trees", "hills"};

// vormap.VxlError, made when the module is.
PyObject* vxl_error_type = nullptr;

// A whole number (an int or anything with __index__, but not a bool) from
// `low` to `high`.
int64_t whole_number(py::handle value, const std::string& what, int64_t low, int64_t high) {
  // bool is a subclass of int, so it is refused explicitly: seed=True is a TypeError, not seed 1.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    raise(PyExc_TypeError, what + " must be an int, not " + type_name(value));
  // PyNumber_Index gives a plain int for numpy integers and any other __index__ type; its new
  // reference is stolen.
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  // A value beyond long long is flagged rather than raised, then reported as out of range like any
  // other: seed 2**31 gives "seed must be from -2147483648 to 2147483647, not 2147483648".
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  // -1 is also a real value; it means failure only when an error is set.
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || v < low || v > high)
    raise(PyExc_ValueError, what + " must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
                                std::string(py::str(index)));
  return v;
}

// numpy's bool type, when numpy is loaded (else nothing is one).
py::object numpy_bool_type() {
  // numpy is looked up in sys.modules rather than imported, so reading a flag never loads numpy;
  // while it is not loaded, no value can be a numpy bool.
  const py::object numpy = py::module_::import("sys").attr("modules").attr("get")("numpy");
  return numpy.is_none() ? numpy : numpy.attr("bool_");
}

bool is_numpy_bool(py::handle value) {
  const py::object type = numpy_bool_type();
  return !type.is_none() && py::isinstance(value, type);
}

// True or False, Python's or numpy's.
bool flag(py::handle value, const std::string& what) {
  // numpy.bool_ is not a Python bool, so it is tested first and read by its truth.
  if (is_numpy_bool(value)) return PyObject_IsTrue(value.ptr()) == 1;
  if (!PyBool_Check(value.ptr())) raise(PyExc_TypeError, what + " must be a bool, not " + type_name(value));
  return value.ptr() == Py_True;
}

// A str as UTF-8; one that cannot be (a lone surrogate) is a bad value.
std::string text(py::handle value, const std::string& what) {
  if (!PyUnicode_Check(value.ptr())) raise(PyExc_TypeError, what + " must be a str, not " + type_name(value));
  Py_ssize_t size = 0;
  // Null when the str cannot be encoded as UTF-8; that error is cleared and replaced by a
  // ValueError naming the argument.
  const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (data == nullptr) {
    PyErr_Clear();
    raise(PyExc_ValueError, what + " is not valid text: it holds a lone surrogate");
  }
  // The size is passed on, so the result holds exactly the encoded bytes.
  return std::string(data, static_cast<size_t>(size));
}

// A path as str, bytes or os.PathLike, in the file system's encoding. A NUL
// byte would silently end the path the system sees, so it is refused, as
// open() refuses it.
std::string path_of(py::handle path) {
  // Only a str, bytes or an object with __fspath__ goes on to os.fsencode, which applies the file
  // system's encoding.
  if (!PyUnicode_Check(path.ptr()) && !PyBytes_Check(path.ptr()) && !PyObject_HasAttrString(path.ptr(), "__fspath__"))
    raise(PyExc_TypeError, "path must be a str, bytes or os.PathLike, not " + type_name(path));
  std::string bytes = py::bytes(py::module_::import("os").attr("fsencode")(path)).cast<std::string>();
  if (bytes.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte in path " + std::string(py::repr(path)));
  return bytes;
}

// Raises the OSError subclass that fits a writer's one-line failure, which
// ends with the system's reason ("cannot create 'm.vxl': No such file or
// directory" becomes FileNotFoundError naming the path).
[[noreturn]] void raise_write_error(const std::string& message, py::handle path) {
  // The reason is whatever follows the last ": ". It is compared with strerror for errno values 1
  // to 255, and the first match gives the code: a reason equal to strerror(ENOENT) gives err =
  // ENOENT. With no match, the whole message is raised as a plain OSError.
  const size_t colon = message.rfind(": ");
  int err = 0;
  if (colon != std::string::npos) {
    const std::string reason = message.substr(colon + 2);
    for (int e = 1; e < 256 && err == 0; ++e)
      if (reason == std::strerror(e)) err = e;
  }
  if (err == 0) raise(PyExc_OSError, message);
  const py::object name = py::module_::import("os").attr("fsdecode")(path);
  // Called with an errno, OSError makes the fitting subclass, e.g. FileNotFoundError or
  // PermissionError, so the type to raise is read from the object made.
  const py::object e = py::handle(PyExc_OSError)(err, std::strerror(err), name);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
  throw py::error_already_set();
}

int thread_count(py::handle threads) {
  return static_cast<int>(whole_number(threads, "threads", 0, max_threads));
}

// A real number of any kind, Python's or numpy's (float, int, numpy.float32,
// numpy.int64, ...), but not a bool or a str. One too large for a double is
// out of range like any other, so that every bad value is a ValueError
// naming the option.
double factor_of(py::handle value, const std::string& key) {
  PyObject* v = value.ptr();
  // Numeric means a float, an __index__ type or a type with a float slot, as numpy floats have.
  // bool, numpy's bool, str, bytes and complex are then refused by name, whatever slots they have.
  const bool numeric = PyFloat_Check(v) || PyIndex_Check(v) ||
                       (Py_TYPE(v)->tp_as_number != nullptr && Py_TYPE(v)->tp_as_number->nb_float != nullptr);
  if (PyBool_Check(v) || is_numpy_bool(value) || !numeric || PyUnicode_Check(v) || PyBytes_Check(v) || PyComplex_Check(v))
    raise(PyExc_TypeError, key + " must be a number, not " + type_name(value));
  // An int too large for a double raises OverflowError here; it becomes a ValueError naming the
  // option, e.g. for water=10**400.
  const double d = PyFloat_AsDouble(v);
  if (d == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    raise(PyExc_ValueError, key + " is too large to be a number of the map");
  }
  if (std::isinf(d)) raise(PyExc_ValueError, key + " " + (d > 0 ? "inf" : "-inf") + " is not a finite number");
  return d;
}

// Sets the variant option `key` of `options` from a Python value: the
// choices as str, the amounts as numbers.
void set_option(map_options& options, const std::string& key, py::handle value) {
  // Choice options are read as str and checked by set_map_option, whose message becomes a
  // ValueError.
  if (key == "lake" || key == "symmetry" || key == "keep") {
    const std::string problem = set_map_option(options, key, text(value, key));
    if (!problem.empty()) raise(PyExc_ValueError, problem);
    return;
  }
  // Points at the numeric field to set; an unknown key leaves it null.
  double* factor = key == "water" ? &options.water : key == "trees" ? &options.trees : key == "hills" ? &options.hills : nullptr;
  if (factor == nullptr)
    raise(PyExc_TypeError, "unknown map option '" + key + "' (lake, symmetry, keep, water, trees or hills)");
  *factor = factor_of(value, key);
}

map_options options_of(py::object seed, py::object debug, py::object threads, py::object name, py::kwargs variant) {
  map_options options;
  // A name holds both seed and variant, so it rules out seed= and any variant keyword.
  if (!name.is_none()) {
    if (!seed.is_none()) raise(PyExc_TypeError, "give the seed or the name, not both");
    const std::string problem = parse_map_name(text(name, "name"), options);
    if (!problem.empty()) raise(PyExc_ValueError, problem);
  } else if (seed.is_none()) {
    raise(PyExc_TypeError, "a map needs a seed (or a name such as '1234:lake=north')");
  } else {
    // Checked against the int32_t bounds before the cast.
    options.seed = static_cast<int32_t>(whole_number(seed, "seed", -2147483648LL, 2147483647LL));
  }
  // Only the first stray keyword is named in the message.
  if (!name.is_none() && !variant.empty()) {
    const std::string key = py::str((*variant.begin()).first);
    raise(PyExc_TypeError,
          "give the name or variant options, not both: the name holds the variant (" + key + " given beside it)");
  }
  // debug, threads and the variant keywords are read after the seed, and the combined options are
  // then checked once.
  options.debug = flag(debug, "debug");
  options.threads = thread_count(threads);
  for (const auto& [key, value] : variant) set_option(options, py::str(key), value);
  const std::string problem = check_map_options(options);
  if (!problem.empty()) raise(PyExc_ValueError, problem);
  return options;
}

// Looked up by each enum's integer value, so the order of each list must match its enum's.
const char* const lake_names[] = {"east", "north", "west", "south"};
const char* const symmetry_names[] = {"none", "mirror", "turn"};
const char* const half_names[] = {"blue", "green"};

py::dict options_dict(const map_options& options) {
  py::dict d;
  d["seed"] = options.seed;
  d["lake"] = lake_names[static_cast<int>(options.lake)];
  d["symmetry"] = symmetry_names[static_cast<int>(options.symmetry)];
  d["keep"] = half_names[static_cast<int>(options.keep)];
  d["water"] = options.water;
  d["trees"] = options.trees;
  d["hills"] = options.hills;
  return d;
}

// The figures as `vxltool info --json` and the search's records give them:
// integers as int, the others rounded as written.
py::dict figures_dict(const map_figures& figures, std::optional<int32_t> seed) {
  // Figures in figure_table order; integer figures are converted to int by truncation, the others
  // kept as float.
  py::dict d;
  if (seed) d["seed"] = *seed;
  for (const figure_descriptor& f : figure_table()) {
    const double value = figure_value(f, figures);
    if (f.integer)
      d[f.key] = py::int_(static_cast<long long>(value));
    else
      d[f.key] = py::float_(value);
  }
  return d;
}

// A read-only array over memory `owner` keeps alive.
py::array view(py::dtype type, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides, const void* data,
               py::handle owner) {
  py::array a(std::move(type), std::move(shape), std::move(strides), data, owner);
  // Clears numpy's writeable flag so that no view can change the map's shared memory; `owner`
  // becomes the array's base and keeps that memory alive.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

// The map behind `self`. An object made by Map.__new__ alone holds none, and
// must not be read as one.
python_map& the_map(py::handle self) {
  // As for Search: an object made by Map.__new__ alone has no holder, and is refused rather than
  // cast.
  if (!py::isinstance<python_map>(self) ||
      !reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder().holder_constructed())
    raise(PyExc_TypeError, "this vormap.Map holds no map: maps come from generate(), read_vxl() or decode_vxl()");
  return self.cast<python_map&>();
}

py::bytes bytes_of(const std::vector<uint8_t>& data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

[[noreturn]] void raise_vxl_error(const std::string& message, const vxl_error& error) {
  // Builds VxlError from the message, then attaches offset and the column's x and y; negative
  // coordinates, for damage outside any column, become None.
  const py::object exception = py::handle(vxl_error_type)(message);
  exception.attr("offset") = error.offset;
  exception.attr("x") = error.x >= 0 ? py::object(py::int_(error.x)) : py::none();
  exception.attr("y") = error.y >= 0 ? py::object(py::int_(error.y)) : py::none();
  PyErr_SetObject(vxl_error_type, exception.ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_too_large(const std::string& what) {
  vxl_error error;
  // For an oversized file the offset given is the size limit itself.
  error.offset = vxl_max_file_size;
  raise_vxl_error(what + " too large to be a map (more than " + std::to_string(vxl_max_file_size) + " bytes)", error);
}

python_map decode(std::vector<uint8_t> file, std::string source, const std::string& prefix) {
  vxl_error error;
  std::optional<python_map> m;
  {
    // Decoding walks every column, so it runs without the lock; the file is moved in, not copied.
    py::gil_scoped_release unlocked;
    m = decode_python_map(std::move(file), std::move(source), error);
  }
  // The prefix names the source, e.g. "'m.vxl' is damaged: ", ahead of describe's account of the
  // error.
  if (!m) raise_vxl_error(prefix + describe(error), error);
  return std::move(*m);
}

python_map read_file(py::handle path_object) {
  const std::string path = path_of(path_object);
  std::vector<uint8_t> bytes;
  int err = 0;
  platform_read_status status;
  {
    py::gil_scoped_release unlocked;
    // The read is bounded by vxl_max_file_size; a file over it gives too_large.
    status = platform_read_bounded(path.c_str(), static_cast<int64_t>(vxl_max_file_size), &bytes, &err);
  }
  switch (status) {
    case platform_read_status::ok: break;
    case platform_read_status::cannot_open:
    case platform_read_status::cannot_read: {
      // OSError(errno, reason, path) becomes FileNotFoundError and its kin.
      const py::object e = py::handle(PyExc_OSError)(err, std::strerror(err), path_object);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
      throw py::error_already_set();
    }
    case platform_read_status::not_regular: raise(PyExc_OSError, "cannot read '" + path + "': not a regular file");
    // raise and raise_too_large never return, so no case falls through to the decode.
    case platform_read_status::too_large: raise_too_large("'" + path + "' is");
  }
  return decode(std::move(bytes), path, "'" + path + "' is damaged: ");
}

// The bytes are kept with the map, so the number of threads no longer
// changes anything; it is still checked, as callers give it.
void check_threads(py::handle threads) {
  // None skips the check; any other value must still be 0 to max_threads, though it is not used.
  if (!threads.is_none()) thread_count(threads);
}

struct picture_options {
  bool heightmap;
  height_scale kind;
};

picture_options picture_options_of(py::handle heightmap, py::handle absolute) {
  // Both flags must be bools; absolute picks the fixed height scale, otherwise it is stretched to
  // the map's lowest and highest column.
  return {flag(heightmap, "heightmap"), flag(absolute, "absolute") ? height_scale::absolute : height_scale::stretched};
}

image picture_of(const python_map& m, const picture_options& o) {
  // Rendering walks the whole file, so it runs without the lock.
  py::gil_scoped_release unlocked;
  return preview_of(*m.kept, o.heightmap, o.kind);
}

// Scale 1 to png_max_scale, the same bound for arrays and PNG files.
int scale_of(py::handle scale) { return static_cast<int>(whole_number(scale, "scale", 1, png_max_scale)); }

py::array rgb_array(const python_map& m, py::handle scale_object, py::handle heightmap, py::handle absolute) {
  // The scale is checked before any picture is made.
  const int scale = scale_of(scale_object);
  const image picture = enlarge_rgb(picture_of(m, picture_options_of(heightmap, absolute)), scale);
  // Shape (height, width, 3), indexed [y, x, channel] as the pixel rows are stored; the bytes are
  // copied, so the array owns its data.
  py::array_t<uint8_t> out(std::vector<py::ssize_t>{picture.height, picture.width, 3});
  std::memcpy(out.mutable_data(), picture.pixels.data(), picture.pixels.size());
  return out;
}

std::string describe_map(const python_map& m) {
  const kept_map& k = *m.kept;
  // Three forms: from bytes, read from a path, or a generated map's name, followed by " debug"
  // when its start regions are painted.
  if (!k.options) return k.source.empty() ? "<vormap.Map from bytes>" : "<vormap.Map read from '" + k.source + "'>";
  return "<vormap.Map " + map_name(*k.options) + (k.options->debug ? " debug" : "") + ">";
}

// What the solid and colors arrays keep alive: the voxel grids, made again
// for them, and the map they belong to.
struct grids_owner {
  // The shared grids, kept alive for as long as any array uses this owner as its base.
  std::shared_ptr<const map> grids;
  // A reference to the Map, so the python_map whose weak grids pointer refers to these grids lives
  // as long as any array over them.
  py::object self;
};

// The voxel grids of the map `self`: those a living array already shows,
// else made again. They are freed with the last array over them.
py::object voxel_grids(py::handle self, std::shared_ptr<const map>& grids) {
  python_map& m = the_map(self);
  // While an array over them still lives, the grids are reused rather than rebuilt.
  grids = m.grids.lock();
  if (!grids) {
    {
      py::gil_scoped_release unlocked;
      // Rebuilding may mean generating the whole map again, so it runs without the lock.
      grids = make_voxel_grids(*m.kept);
    }
    // Only a weak reference is stored: the grids die with the last array over them, and the next
    // access rebuilds them.
    m.grids = grids;
  }
  // Each call makes its own owner, which the capsule deletes when the array using it as base is
  // freed.
  auto* owner = new grids_owner{grids, py::reinterpret_borrow<py::object>(self)};
  return py::capsule(owner, [](void* p) { delete static_cast<grids_owner*>(p); });
}

// A map's state for pickle: a generated map by its name (and debug and
// threads, which the name leaves out), one read from a file by its bytes.
constexpr int pickle_version = 1;

py::tuple pickled(const python_map& m) {
  const kept_map& k = *m.kept;
  // A generated map is pickled as (1, "name", name, debug, threads), since the name leaves debug
  // and threads out.
  if (k.options)
    return py::make_tuple(pickle_version, "name", map_name(*k.options), k.options->debug, k.options->threads);
  // A file map is pickled as (1, "vxl", bytes, source or None): four items against the generated
  // form's five.
  return py::make_tuple(pickle_version, "vxl", bytes_of(k.file), k.source.empty() ? py::object(py::none()) : py::str(k.source));
}

python_map unpickled(py::handle state_object) {
  if (!py::isinstance<py::tuple>(state_object)) raise(PyExc_ValueError, "not a pickled vormap.Map");
  const py::tuple state = py::reinterpret_borrow<py::tuple>(state_object);
  // Four or five items only; each kind below then also demands its own size.
  if (state.size() != 5 && state.size() != 4) raise(PyExc_ValueError, "not a pickled vormap.Map");
  // Anything but an int equal to pickle_version is refused with a version message.
  if (!py::isinstance<py::int_>(state[0]) || state[0].cast<int>() != pickle_version)
    raise(PyExc_ValueError, "a vormap.Map pickled by another version of vormap");
  const std::string kind = text(state[1], "kind");
  if (kind == "name" && state.size() == 5) {
    map_options options;
    const std::string problem = parse_map_name(text(state[2], "name"), options);
    if (!problem.empty()) raise(PyExc_ValueError, problem);
    options.debug = flag(state[3], "debug");
    options.threads = thread_count(state[4]);
    // Every Python value has been read by now, so the map is generated again without the lock.
    py::gil_scoped_release unlocked;
    return generate_python_map(options);
  }
  if (kind == "vxl" && state.size() == 4 && py::isinstance<py::bytes>(state[2])) {
    const std::string data = state[2].cast<std::string>();
    const std::string source = state[3].is_none() ? std::string() : text(state[3], "source");
    // The bytes are decoded and checked as read_vxl's are; damage raises VxlError with no prefix.
    return decode(std::vector<uint8_t>(data.begin(), data.end()), source, "");
  }
  raise(PyExc_ValueError, "not a pickled vormap.Map");
}

}  // namespace
}  // namespace vormap

PYBIND11_MODULE(vormap, module) {
  using namespace vormap;
  module.doc() = R"(Random maps for a voxel game: 512 x 512 columns of 64 voxels from a seed.

    m = vormap.generate(1234)                 # the map of seed 1234, as `vormap -s 1234` makes it
    m.heights[x, y], m.solid[x, y, z]         # numpy views of the map's own memory
    m.save("1234.vxl")                        # the file vormap writes
    m.figures()["fairness"]                   # the figures of `vxltool info`
    for record in vormap.search("1-1000", where="water_percent < 10", top=10, by="fairness"):
        print(record["seed"], record["fairness"])

Coordinates: x and y from 0 to 511 name a column (x to the right, y down, as in
the previews), z from 0 (the bottom, the water layer) to 63 (the top).
Colours are words 0x80RRGGBB.)";
  // Each docstring opens with its signature and "--", which Python takes as
  // the function's __text_signature__, so that inspect.signature and help()
  // show the real arguments and defaults (the arguments are checked by hand,
  // so pybind11's own signatures would show them all as `object`, and
  // inspect could not read them).
  py::options docs;
  docs.disable_function_signatures();
  module.attr("__version__") = version();
  module.attr("MAP_SIZE") = map_size;
  module.attr("MAP_HEIGHT") = map_height;
  py::dict figures;
  // FIGURES maps each figure key to (unit, description), in the figure_table order that figures()
  // also uses.
  for (const figure_descriptor& f : figure_table()) figures[f.key] = py::make_tuple(f.unit, f.description);
  module.attr("FIGURES") = figures;

  // VxlError subclasses ValueError, so callers catching ValueError also catch a damaged file.
  vxl_error_type = PyErr_NewExceptionWithDoc(
      "vormap.VxlError",
      "A .vxl file that is not a map: damaged, cut short or too large. The message names the byte offset and the "
      "column where the damage was found; so do the attributes offset, x and y (x and y are None when the damage "
      "lies outside any column).",
      PyExc_ValueError, nullptr);
  module.attr("VxlError") = py::handle(vxl_error_type);

  py::class_<python_map>(module, "Map", R"(A finished map, made by generate() or read by read_vxl().

A kept map holds its .vxl file and its heights, a few MiB. Its arrays are
read-only numpy views of the map's own memory; solid and colors make its
voxel grids (about 85 MiB) again when asked for, and those live as long as
any array over them does. Maps can be pickled and copied: a generated map
by its name, one read from a file by its bytes.)")
      .def_property_readonly(
          "seed",
          [](py::handle self) -> py::object {
            const kept_map& k = *the_map(self).kept;
            // A map read from a file has no options, so this and the next three properties give
            // None for it.
            return k.options ? py::object(py::int_(k.options->seed)) : py::none();
          },
          "The seed (None for a map read from a file).")
      .def_property_readonly(
          "debug",
          [](py::handle self) -> py::object {
            const kept_map& k = *the_map(self).kept;
            return k.options ? py::object(py::bool_(k.options->debug)) : py::none();
          },
          "True when the start regions are painted, as `vormap -d` does (None for a map read from a file).")
      .def_property_readonly(
          "name",
          [](py::handle self) -> py::object {
            const kept_map& k = *the_map(self).kept;
            return k.options ? py::object(py::str(map_name(*k.options))) : py::none();
          },
          "The map's one name: '1234', or '1234:lake=north,water=1.5' for a variant (None for a map read from a file).")
      .def_property_readonly(
          "options",
          [](py::handle self) -> py::object {
            const kept_map& k = *the_map(self).kept;
            return k.options ? py::object(options_dict(*k.options)) : py::none();
          },
          "The seed and variant options as a dict that generate(**options) takes (None for a map read from a file).")
      .def_property_readonly(
          "source",
          [](py::handle self) -> py::object {
            const kept_map& k = *the_map(self).kept;
            return k.source.empty() ? py::none() : py::object(py::str(k.source));
          },
          "The path the map was read from, else None.")
      .def_property_readonly(
          "heights",
          [](py::handle self) {
            const std::vector<int32_t>& h = the_map(self).kept->heights;
            // Strides are in bytes: heights[x, y] reads element x * map_size + y of the kept
            // vector, and the Map itself is the array's base, which keeps the vector alive.
            return view(py::dtype::of<int32_t>(), {map_size, map_size}, {map_size * 4, 4}, h.data(), self);
          },
          R"(int32 array (512, 512), [x, y]: the height of each column's ground as the terrain left it
(trees not included). For a map read from a file, which keeps no such heights, the z of each
column's top solid voxel (-1 when the column is empty).)")
      .def_property_readonly(
          "solid",
          [](py::handle self) {
            std::shared_ptr<const map> grids;
            const py::object owner = voxel_grids(self, grids);
            // Grid memory runs x, then y, then z, with z contiguous: strides map_size *
            // map_height, map_height and 1 byte for the bool voxels.
            return view(py::dtype::of<bool>(), {map_size, map_size, map_height},
                        {map_size * map_height, map_height, 1}, grids->solid_voxels().data(), owner);
          },
          R"(bool array (512, 512, 64), [x, y, z]: True where a voxel is solid. The voxel grids are made
again for it (a generated map is generated again) unless an array over them still lives.)")
      .def_property_readonly(
          "colors",
          [](py::handle self) {
            std::shared_ptr<const map> grids;
            const py::object owner = voxel_grids(self, grids);
            // The same layout as solid, with 4-byte colour words.
            return view(py::dtype::of<uint32_t>(), {map_size, map_size, map_height},
                        {map_size * map_height * 4, map_height * 4, 4}, grids->voxel_colors().data(), owner);
          },
          R"(uint32 array (512, 512, 64), [x, y, z]: colour words 0x80RRGGBB. Only solid voxels' colours
mean anything (an empty voxel may hold its column's colour); a map read from a file has 0 for
solid voxels the file stores no colour for. Made again as solid is.)")
      .def(
          "vxl",
          [](py::handle self, py::handle threads) {
            const python_map& m = the_map(self);
            // Checked only so that a bad threads= still raises; the bytes are already kept.
            check_threads(threads);
            return bytes_of(m.kept->file);
          },
          py::arg("threads") = py::none(),
          "vxl(self, threads=None)\n--\n\nThe .vxl file's bytes, exactly what `vormap -s SEED` writes. The map keeps "
          "them, so threads (once the threads to encode on) changes nothing.")
      .def(
          "save",
          [](py::handle self, py::handle path_object, py::handle threads) {
            const python_map& m = the_map(self);
            const std::string path = path_of(path_object);
            check_threads(threads);
            const std::vector<uint8_t>& file = m.kept->file;
            std::string error;
            bool written;
            {
              // The write runs without the lock; `file` refers to the kept map, which self keeps
              // alive meanwhile.
              py::gil_scoped_release unlocked;
              // Links are written through, as vormap writes a map.
              written = write_output_file(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                          error, output_links::write_through);
            }
            // The writer's one-line message is turned back into the fitting OSError subclass
            // naming the path.
            if (!written) raise_write_error(error, path_object);
          },
          py::arg("path"), py::arg("threads") = py::none(),
          "save(self, path, threads=None)\n--\n\nWrites the .vxl file to `path` as vormap does: whole or not at all (an "
          "existing file is replaced only by a completely written one). Raises FileNotFoundError, PermissionError or "
          "another OSError naming the path when it cannot, ValueError for a path with a NUL byte.")
      .def(
          "figures",
          [](py::handle self) {
            python_map& m = the_map(self);
            if (!m.figures) {
              // Its own reference to the kept map, held through the computation without the lock.
              const std::shared_ptr<const kept_map> kept = m.kept;
              map_figures f;
              {
                py::gil_scoped_release unlocked;
                f = figures_of_file(kept->file);
              }
              // Cached on this object, and carried over to copies made afterwards, since copying
              // takes the cached figures along.
              m.figures = f;
            }
            return figures_dict(*m.figures, std::nullopt);
          },
          "figures(self)\n--\n\nThe figures as `vxltool info --json` gives them (dict, in its order); vormap.FIGURES explains each.")
      .def(
          "preview",
          [](py::handle self, py::handle scale, py::handle heightmap, py::handle absolute) {
            return rgb_array(the_map(self), scale, heightmap, absolute);
          },
          py::arg("scale") = 1, py::arg("heightmap") = false, py::kw_only(), py::arg("absolute") = false,
          R"(preview(self, scale=1, heightmap=False, *, absolute=False)
--

The top-down picture of `vxltool preview` as a uint8 RGB array (512*scale, 512*scale, 3),
indexed [y, x, channel]. heightmap: grey by height instead (the map's lowest column black, its
highest white; absolute=True: height 0 black, 63 white). scale: 1 to 8.)")
      .def(
          "preview_image",
          [](py::handle self, py::handle scale, py::handle heightmap, py::handle absolute) {
            const python_map& m = the_map(self);
            py::object image_module;
            try {
              // Pillow is imported only when this is called; if it is missing, an ImportError
              // points to preview().
              image_module = py::module_::import("PIL.Image");
            } catch (py::error_already_set&) {
              raise(PyExc_ImportError, "preview_image needs Pillow (Debian: python3-pil); preview() gives the array");
            }
            return image_module.attr("fromarray")(rgb_array(m, scale, heightmap, absolute), "RGB");
          },
          py::arg("scale") = 1, py::arg("heightmap") = false, py::kw_only(), py::arg("absolute") = false,
          "preview_image(self, scale=1, heightmap=False, *, absolute=False)\n--\n\npreview() as a Pillow "
          "image, a PIL.Image.Image (needs Pillow: python3-pil).")
      .def(
          "save_preview",
          [](py::handle self, py::handle path_object, py::handle scale, py::handle heightmap, py::handle absolute) {
            const python_map& m = the_map(self);
            const std::string path = path_of(path_object);
            // The scale and flags are checked before rendering; write_png is given the scale, so
            // the picture is not enlarged here as it is for preview().
            const int s = scale_of(scale);
            const image picture = picture_of(m, picture_options_of(heightmap, absolute));
            std::string error;
            bool written;
            {
              py::gil_scoped_release unlocked;
              written = write_png(path, picture, s, error);
            }
            if (!written) raise_write_error(error, path_object);
          },
          py::arg("path"), py::arg("scale") = 1, py::arg("heightmap") = false, py::kw_only(), py::arg("absolute") = false,
          "save_preview(self, path, scale=1, heightmap=False, *, absolute=False)\n--\n\nWrites preview() as the PNG "
          "file `vxltool preview` writes, whole or not at all. Raises OSError naming the path as save() does.")
      .def(
          "_repr_png_",
          [](py::handle self) {
            // A notebook gets the colour preview, stretched and at scale 1.
            const image picture = picture_of(the_map(self), {false, height_scale::stretched});
            std::vector<uint8_t> png;
            std::string error;
            if (!encode_png(picture, 1, png, error)) raise(PyExc_RuntimeError, error);
            return bytes_of(png);
          },
          "_repr_png_(self)\n--\n\nThe preview as PNG bytes, so that a notebook shows the map.")
      // Copies share the kept file and heights, which never change.
      .def(
          "__copy__", [](py::handle self) { return python_map{the_map(self).kept, {}, the_map(self).figures}; },
          "__copy__(self)\n--\n\nA copy, which shares the file and heights (they never change).")
      .def(
          "__deepcopy__",
          [](py::handle self, py::handle) { return python_map{the_map(self).kept, {}, the_map(self).figures}; },
          py::arg("memo"), "__deepcopy__(self, memo)\n--\n\nThe same as __copy__: nothing of a map changes.")
      .def(
          "__getstate__", [](py::handle self) { return pickled(the_map(self)); },
          "__getstate__(self)\n--\n\nWhat pickle keeps: a generated map's name, debug and threads, or a map's file.")
      // What py::pickle defines, written out so that it has a signature too:
      // the map is made into the object that pickle created without one.
      .def(
          "__setstate__",
          [](py::detail::value_and_holder& v_h, py::handle state) {
            // unpickled either raises or returns a whole map, which is then installed in the
            // object pickle created, so that object never holds a partly made map.
            py::detail::initimpl::setstate<py::class_<python_map>>(v_h, unpickled(state), false);
          },
          py::detail::is_new_style_constructor(), py::arg("state"),
          "__setstate__(self, state)\n--\n\nMakes the map __getstate__ described (generated again, or decoded).")
      .def(
          "__repr__", [](py::handle self) { return describe_map(the_map(self)); },
          "__repr__(self)\n--\n\nThe map's name, or where it was read from.");

  module.def(
      "generate",
      [](py::object seed, py::object debug, py::object threads, py::object name, py::kwargs variant) {
        // The options are read and checked with the lock held, since they read Python objects.
        const map_options options = options_of(seed, debug, threads, name, variant);
        std::optional<python_map> m;
        {
          py::gil_scoped_release unlocked;
          // Only generation runs without the lock; emplace means no empty python_map has to be
          // made first.
          m.emplace(generate_python_map(options));
        }
        return std::move(*m);
      },
      py::arg("seed") = py::none(), py::arg("debug") = false, py::arg("threads") = 0, py::kw_only(),
      py::arg("name") = py::none(),
      R"(generate(seed=None, debug=False, threads=0, *, name=None, lake='east', symmetry='none', keep='blue', water=1.0, trees=1.0, hills=1.0)
--

Returns a Map. The map of `seed` (-2147483648 to 2147483647), byte for byte what `vormap -s SEED` makes.
debug: paint the two start regions (vormap -d). threads: 0 (every processor) to 256.
The variant, as keywords: lake "east", "north", "west" or "south" (the edge the lake lies along);
symmetry "none", "mirror" or "turn"; keep "blue" or "green" (the half a symmetric map keeps);
water and trees 0 or 0.001 to 2, hills 0.25 to 1.75 (1 is the usual amount).
name: a map's name instead of the seed and variant, '1234' or '1234:lake=north,water=1.5'
(see Map.name).
Raises TypeError for a wrong type or an unknown option, ValueError for a value out of its range.
Runs without the interpreter's lock: maps made on several Python threads are made in parallel.)");

  module.def(
      "parse_name",
      [](py::object name) {
        map_options options;
        const std::string problem = parse_map_name(text(name, "name"), options);
        if (!problem.empty()) raise(PyExc_ValueError, problem);
        // The same dict that the options property gives, seed included, which generate(**options)
        // takes.
        return options_dict(options);
      },
      py::arg("name"),
      "parse_name(name)\n--\n\nThe seed and variant options a map's name stands for, as a dict that generate(**options) takes. Raises "
      "ValueError for a malformed name.");

  module.def(
      "read_vxl", [](py::object path) { return read_file(path); }, py::arg("path"),
      "read_vxl(path)\n--\n\nThe map in the .vxl file at `path` (str, bytes or os.PathLike). Raises OSError (FileNotFoundError, ...) when "
      "the file cannot be read and VxlError (a ValueError) when it is not a map.");

  module.def(
      "decode_vxl",
      [](py::handle data_object) {
        // Any object with the buffer protocol may pass: bytes, bytearray, memoryview or a uint8
        // numpy array.
        if (!PyObject_CheckBuffer(data_object.ptr()) || PyUnicode_Check(data_object.ptr()))
          raise(PyExc_TypeError, "data must be bytes or another buffer of bytes, not " + type_name(data_object));
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(data_object).request();
        // Only a one-dimensional, contiguous buffer of single bytes is accepted, since the bytes
        // are copied as one run.
        if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
          raise(PyExc_TypeError, "data must be bytes or another contiguous buffer of bytes");
        // The limit is checked before copying, so an oversized buffer is never copied.
        if (static_cast<size_t>(info.size) > vxl_max_file_size) raise_too_large("the data are");
        const auto* first = static_cast<const uint8_t*>(info.ptr);
        // The bytes are copied into a vector that the map keeps, so the caller may change the
        // buffer afterwards; no source is recorded.
        return decode(std::vector<uint8_t>(first, first + info.size), "", "");
      },
      py::arg("data"), "decode_vxl(data)\n--\n\nThe map in a .vxl file's bytes. Raises VxlError (a ValueError) when they are not a map.");

  // Hands the search this module's readers, so search arguments are read like generate()'s and its
  // records look like figures().
  add_search(module, {&whole_number, &text, &set_option,
                      [](const map_figures& f) { return figures_dict(f, std::nullopt); }});
}
