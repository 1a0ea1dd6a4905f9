/*
 * Offers the seed search engine as a Python iterator. start_search reads and checks every argument
 * and builds the settings. It then makes either an engine over a fixed seed sequence or one fed
 * from a Python iterator, and wraps it in a python_search that pybind11 owns. Each __next__ feeds
 * the engine as many seeds as it has room for, then waits briefly for a record with the
 * interpreter's lock released. It updates the optional bar and checks for signals, looping until a
 * record, the end or an error comes. finish stops the workers and drops the engine once, whatever
 * ended the loop; add_search must fill the readers before any search runs.
 */
#include "python/seed_search.h"

#include <Python.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/map_state.h"
#include "search/seed_search.h"
#include "search/variant_options.h"
#include "python/python_errors.h"

namespace py = pybind11;

namespace vormap {

namespace {

// Upper bounds for jobs= and top=; the seed bounds are those of int32_t, since seeds reach the
// engine as int32_t.
constexpr int max_jobs = 256;
constexpr int64_t max_top = 1'000'000;
constexpr int64_t seed_low = -2147483648LL, seed_high = 2147483647LL;
// How long the engine is waited for between checks for signals and progress.
constexpr std::chrono::milliseconds poll{50};

// Filled by add_search when the module is made; every argument below is read through it, so it
// must be set before search() can run.
search_readers readers;

// The progress bar of progress=True, on a terminal only: tqdm's when it is
// installed, else one line redrawn in place.
class progress_bar {
 public:
  // Nothing is shown unless sys.stderr exists and reports itself as a terminal; otherwise shown_
  // stays false, and every update and close returns at once.
  progress_bar(int64_t total) : total_(total) {
    const py::object stderr_stream = py::module_::import("sys").attr("stderr");
    if (stderr_stream.is_none() || !py::hasattr(stderr_stream, "isatty") || !stderr_stream.attr("isatty")().cast<bool>())
      return;
    shown_ = true;
    try {
      // A failed import or construction of tqdm is caught and discarded, leaving the plain line;
      // an unknown total (-1) is passed as None.
      tqdm_ = py::module_::import("tqdm").attr("tqdm")(
          py::arg("total") = total >= 0 ? py::object(py::int_(total)) : py::none(), py::arg("unit") = "map",
          py::arg("desc") = "search", py::arg("file") = stderr_stream);
    } catch (py::error_already_set&) {
      tqdm_ = py::none();
    }
  }

  void update(const search_progress& p, bool final) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 200 ms, except for the final call from finish, which always draws so
    // that the bar ends on the true counts.
    if (!final && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    if (!tqdm_.is_none()) {
      // tqdm counts by increments, so the difference from the last count shown is passed: shown
      // 40, now 55 gives update(15).
      tqdm_.attr("update")(p.done - shown_done_);
      shown_done_ = p.done;
      tqdm_.attr("set_postfix")(py::arg("passed") = p.passed, py::arg("refresh") = false);
      return;
    }
    // The plain line starts with a carriage return and ends with the erase-to-end-of-line escape,
    // so each redraw overwrites the last whether shorter or longer, e.g. "search: 120/1000 maps, 3
    // passed, 41.5 seeds/s".
    std::string text = "\rsearch: " + std::to_string(p.done) + (total_ >= 0 ? "/" + std::to_string(total_) : "") +
                       " maps, " + std::to_string(p.passed) + " passed, ";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", p.seeds_per_second);
    text += std::string(rate) + " seeds/s\033[K";
    py::module_::import("sys").attr("stderr").attr("write")(text);
    // Remembered so that close ends the drawn line with a newline.
    plain_drawn_ = true;
  }

  void close() {
    if (!shown_) return;
    // Cleared first, so a second close does nothing.
    shown_ = false;
    if (!tqdm_.is_none()) {
      tqdm_.attr("close")();
      tqdm_ = py::none();
    } else if (plain_drawn_) {
      py::module_::import("sys").attr("stderr").attr("write")("\n");
    }
  }

 private:
  int64_t total_;
  bool shown_ = false;
  bool plain_drawn_ = false;
  py::object tqdm_ = py::none();
  // The done count last passed to tqdm, from which the next increment is taken.
  int64_t shown_done_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// The object vormap.search returns.
class python_search {
 public:
  // `maps`: how many maps the search makes, -1 when not known.
  python_search(std::unique_ptr<seed_search> engine, py::object seeds, int64_t maps, bool progress)
      : engine_(std::move(engine)), seeds_(std::move(seeds)) {
    // Every map gives a record when nothing filters them; list() sizes
    // itself by len(), so it is given only where it is exact.
    const search_settings& s = engine_->settings();
    // len() is known only when every map yields a record (no where filter) and the number of maps
    // is known, capped by top: 1000 seeds times 2 variants gives 2000, or 10 with top=10.
    if (maps >= 0 && s.filter.empty()) length_ = s.top > 0 ? std::min(s.top, maps) : maps;
    // The bar counts maps (-1 if unknown), not records.
    if (progress) bar_.emplace(maps);
  }
  ~python_search() {
    // Python drops the object only when no thread iterates it.
    if (engine_) {
      // Stopping waits for the workers, so the lock is let go meanwhile and other Python threads
      // keep running.
      py::gil_scoped_release unlocked;
      engine_->stop();
    }
  }

  py::dict next() {
    // Another thread may be inside next with the lock released; without this check two threads
    // would drive one engine at once.
    if (iterating_) raise(PyExc_ValueError, "this search is being iterated in another thread");
    // An ended search keeps raising StopIteration on every later call.
    if (!engine_) throw py::stop_iteration();
    iterating_ = true;
    // Clears iterating_ on every way out: a record, StopIteration or an exception.
    struct done_iterating {
      bool& flag;
      ~done_iterating() { flag = false; }
    } guard{iterating_};
    try {
      for (;;) {
        // Seeds are drawn from the Python iterator with the lock held, before each wait.
        feed();
        search_record record;
        seed_search::step step;
        {
          py::gil_scoped_release unlocked;
          // Waits at most poll (50 ms) for a record, so signals and the bar are seen at least that
          // often, even when no map passes the filter.
          step = engine_->next(record, poll);
        }
        if (bar_) bar_->update(engine_->progress(), false);
        // At every step, records or not: list() takes records in C and never
        // looks at signals itself.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (step == seed_search::step::record) return record_dict(record);
        // done: every seed has been made; cancelled: close() was called from another thread.
        // Either way the search is finished before the loop ends.
        if (step == seed_search::step::done || step == seed_search::step::cancelled) {
          finish();
          throw py::stop_iteration();
        }
      }
    } catch (py::stop_iteration&) {
      // StopIteration passes straight through, as finish has already run for it.
      throw;
    } catch (...) {
      // KeyboardInterrupt, a bad seed or a failed map: nothing keeps running.
      finish();
      throw;
    }
  }

  // From the iterating thread, or any other while one iterates: then the
  // engine is only told to stop, and the iterating thread ends the loop.
  void close() {
    if (!engine_) return;
    if (iterating_) {
      // Another thread is inside next with the lock released; only the engine is cancelled here,
      // and that thread's next sees cancelled and finishes.
      engine_->cancel();
      return;
    }
    finish();
  }

  int64_t length() const {
    // -1 means the count was not known when the search was made.
    if (length_ < 0)
      raise(PyExc_TypeError, "this search has no len(): its records are known in number only without `where` and over "
                             "a seed list, a range or a sized collection");
    return length_;
  }

  std::string describe() const {
    // After finish the engine is gone, so an ended search shows no counts; otherwise e.g.
    // "<vormap.Search, 120 of 1000 maps done, 3 passed>".
    if (!engine_) return "<vormap.Search, ended>";
    const search_progress p = engine_->progress();
    return "<vormap.Search, " + std::to_string(p.done) + (p.total >= 0 ? " of " + std::to_string(p.total) : "") +
           " maps done, " + std::to_string(p.passed) + " passed>";
  }

 private:
  // Reads the seeds of an iterable as far as the engine has room for.
  void feed() {
    if (seeds_.is_none()) return;
    // Takes at most room() seeds, so a generator is drawn only a few maps ahead of the workers,
    // never exhausted up front.
    for (int64_t room = engine_->room(); room > 0; --room) {
      // PyIter_Next returns a new reference or null; stealing it keeps the count right. Null with
      // no error set means the iterator is exhausted.
      py::object item = py::reinterpret_steal<py::object>(PyIter_Next(seeds_.ptr()));
      if (!item) {
        if (PyErr_Occurred()) throw py::error_already_set();
        seeds_ = py::none();
        // Tells the engine that no more seeds come, so it can report done once the fed ones are
        // made; seeds_ set to None stops any further feeding.
        engine_->end_feed();
        return;
      }
      // Each item is checked to be an int within int32_t before the cast, so the cast never wraps;
      // a bad item raises here, and next's handler then finishes the search.
      engine_->feed(static_cast<int32_t>(readers.whole_number(item, "seed", seed_low, seed_high)));
    }
  }

  py::dict record_dict(const search_record& r) const {
    py::dict d;
    d["seed"] = r.seed;
    d["map"] = r.map;
    // The figures follow seed and map, in the order the readers' dict gives them.
    for (auto item : readers.figures(r.figures)) d[item.first] = item.second;
    return d;
  }

  // Stops the workers and lets the engine go.
  void finish() {
    // Runs once: any later call finds engine_ already reset.
    if (!engine_) return;
    {
      py::gil_scoped_release unlocked;
      engine_->stop();
    }
    if (bar_) {
      // The final update skips the 200 ms throttle, so the bar shows the last counts before it
      // closes.
      bar_->update(engine_->progress(), true);
      bar_->close();
    }
    engine_.reset();
    // Drops the iterator's reference, so a generator is released when the search ends.
    seeds_ = py::none();
  }

  std::unique_ptr<seed_search> engine_;
  py::object seeds_;  // the iterator of a fed search, until it ends
  int64_t length_ = -1;  // the number of records, when known beforehand
  std::optional<progress_bar> bar_;
  bool iterating_ = false;
};

// The search behind `self`. One made by Search.__new__ alone holds none.
python_search& the_search(py::handle self) {
  // isinstance alone accepts an object made by Search.__new__ with no python_search inside;
  // checking the holder refuses it instead of casting to nothing.
  if (!py::isinstance<python_search>(self) ||
      !reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder().holder_constructed())
    raise(PyExc_TypeError, "this vormap.Search holds no search: searches come from vormap.search()");
  return self.cast<python_search&>();
}

// The variants to make of each seed: the single options (keywords) alone, or
// each of `variants` on top of them, as vxltool's --variant reads them:
// texts such as "lake=north,water=0.5" or "default", or dicts of options.
std::vector<map_options> variants_of(py::handle variants, const map_options& base) {
  // None gives one variant: the keyword options alone.
  if (variants.is_none()) return {base};
  // A str is iterable but is refused, so "lake=north" is not read one letter at a time.
  if (PyUnicode_Check(variants.ptr()) || !py::isinstance<py::iterable>(variants))
    raise(PyExc_TypeError, "variants must be a list of variants such as ['default', 'lake=north'], not " +
                               type_name(variants));
  std::vector<map_options> out;
  std::vector<std::string> names;
  for (py::handle v : variants) {
    map_options options = base;
    if (py::isinstance<py::dict>(v)) {
      // Each key must be a str, and each value is set as the keyword of that name would be; the
      // combined options are then checked once.
      for (auto [key, value] : v.cast<py::dict>()) readers.set_option(options, readers.text(key, "a variant's option"), value);
      const std::string problem = check_map_options(options);
      if (!problem.empty()) raise(PyExc_ValueError, "variants: " + problem);
    } else {
      // Text goes through the same resolver as vxltool's --variant, on top of the keyword options.
      variant_options one;
      one.base = base;
      one.variants.push_back(readers.text(v, "a variant"));
      std::vector<map_options> resolved;
      std::string error;
      // Everything up to and including the first ": " of the resolver's message is dropped, and
      // "variants: " is put in its place.
      if (!resolve_variants(one, resolved, error)) raise(PyExc_ValueError, "variants: " + error.substr(error.find(": ") + 2));
      options = resolved[0];
    }
    // Variants are told apart by name, the empty name being the default; two with the same name,
    // such as "default" given twice, are refused.
    const std::string name = variant_name(options);
    for (const std::string& n : names)
      if (n == name) raise(PyExc_ValueError, "variants: '" + (name.empty() ? "default" : name) + "' is given twice");
    names.push_back(name);
    out.push_back(options);
  }
  // An empty iterable such as [] is refused rather than making a search with no maps.
  if (out.empty()) raise(PyExc_ValueError, "variants: give at least one variant (or None for the single options)");
  return out;
}

python_search* start_search(py::handle seeds, py::handle where, py::handle top_object, py::handle by_object,
                            py::handle jobs_object, py::handle variants, py::handle progress,
                            const std::vector<std::pair<const char*, py::handle>>& single) {
  search_settings settings;
  map_options base;
  // Keywords left as None keep the defaults of map_options.
  for (const auto& [key, value] : single)
    if (!value.is_none()) readers.set_option(base, key, value);
  if (const std::string problem = check_map_options(base); !problem.empty()) raise(PyExc_ValueError, problem);
  settings.variants = variants_of(variants, base);
  if (!where.is_none()) {
    std::string error;
    if (!settings.filter.parse(readers.text(where, "where"), error)) raise(PyExc_ValueError, "where: " + error);
  }
  // No top is stored as 0; any other value must be 1 to max_top.
  settings.top = top_object.is_none() ? 0 : readers.whole_number(top_object, "top", 1, max_top);
  if (!by_object.is_none()) {
    const std::string key = readers.text(by_object, "by");
    // A leading "-" asks for the lowest values: "-water_percent" looks up water_percent with
    // lowest_first set.
    settings.lowest_first = !key.empty() && key[0] == '-';
    settings.by = find_figure(settings.lowest_first ? key.substr(1) : key);
    if (settings.by == nullptr) raise(PyExc_ValueError, "by: unknown figure '" + key + "'");
  }
  // Either both top and by or neither: top=10 without by, or by without top, is a TypeError.
  if ((settings.top > 0) != (settings.by != nullptr)) raise(PyExc_TypeError, "top and by go together");
  settings.jobs = static_cast<int>(readers.whole_number(jobs_object, "jobs", 0, max_jobs));
  // 0 asks resolve_threads for a count, which the docstring calls every processor.
  if (settings.jobs == 0) settings.jobs = detail::resolve_threads(0);
  // Only a real bool: progress=1 is refused.
  if (!PyBool_Check(progress.ptr())) raise(PyExc_TypeError, "progress must be a bool, not " + type_name(progress));
  const bool show = progress.ptr() == Py_True;
  const auto variant_count = static_cast<int64_t>(settings.variants.size());

  // A seed list, one seed or a range of step 1 are ranges; anything else
  // iterable is read as the search goes.
  std::vector<seed_range> ranges;
  bool ranged = true;
  // A str is a seed list such as "1-8,100", parsed into ranges.
  if (PyUnicode_Check(seeds.ptr())) {
    std::string error;
    if (!parse_seed_ranges(readers.text(seeds, "seeds"), ranges, error)) raise(PyExc_ValueError, "seeds: " + error);
  } else if (PyIndex_Check(seeds.ptr()) && !PyBool_Check(seeds.ptr()) && !py::isinstance<py::iterable>(seeds)) {
    const int64_t seed = readers.whole_number(seeds, "seed", seed_low, seed_high);
    ranges.push_back({seed, seed});
  } else if (PyRange_Check(seeds.ptr()) && py::int_(seeds.attr("step")).cast<long long>() == 1) {
    if (py::len(seeds) > 0)
      ranges.push_back({readers.whole_number(seeds.attr("start"), "seed", seed_low, seed_high),
                        readers.whole_number(py::int_(seeds.attr("stop")) - py::int_(1), "seed", seed_low, seed_high)});
  } else if (PyBytes_Check(seeds.ptr()) || !py::isinstance<py::iterable>(seeds)) {
    raise(PyExc_TypeError, "seeds must be a seed list such as '1-100', an int, a range or an iterable of ints, not " +
                               type_name(seeds));
  } else {
    // Anything else iterable (a list, a generator, a range of another step) is fed lazily through
    // the iterator.
    ranged = false;
  }
  if (ranged) {
    seed_sequence sequence(ranges);
    // The number of maps is seeds times variants: "1-1000" with 2 variants makes 2000.
    const int64_t length = sequence.size() * variant_count;
    auto engine = std::make_unique<seed_search>(std::move(settings), std::move(sequence));
    // Returned as a raw pointer, which search() hands to Python with take_ownership.
    return new python_search(std::move(engine), py::none(), length, show);
  }
  int64_t count = -1;
  // Only an object with a working __len__ gives a count; a len() that fails is cleared, and the
  // count stays unknown (-1).
  if (PyObject_HasAttrString(seeds.ptr(), "__len__")) {
    const Py_ssize_t n = PyObject_Length(seeds.ptr());
    if (n < 0) PyErr_Clear();
    else count = n;
  }
  // PyObject_GetIter returns a new reference, which is stolen here; null means getting the
  // iterator raised.
  py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(seeds.ptr()));
  if (!iterator) throw py::error_already_set();
  // The engine is told the expected count (or -1) but gets no seeds here; feed() supplies them as
  // iteration goes.
  auto engine = std::make_unique<seed_search>(std::move(settings), count);
  return new python_search(std::move(engine), std::move(iterator), count >= 0 ? count * variant_count : -1, show);
}

}  // namespace

void add_search(py::module_& module, const search_readers& r) {
  // Stored before the class and function are defined, because every call reads through it.
  readers = r;
  // Each method goes through the_search first, so a Search made without vormap.search() raises
  // TypeError instead of being read.
  py::class_<python_search>(module, "Search", R"(The records of a search, as vormap.search() returns them.

Iterate it for the records; close() (from any thread), leaving a with block or
Ctrl-C stops it, and no worker thread is left running. len() is the number of
records it gives, where that is known before: without `where`, over a seed list, a
range or a sized collection (seeds times variants, at most `top`).)")
      .def("__iter__", [](py::object self) { the_search(self); return self; }, "__iter__(self, /)\n--\n\n")
      .def("__next__", [](py::object self) { return the_search(self).next(); }, "__next__(self, /)\n--\n\n")
      .def("__len__", [](py::object self) { return the_search(self).length(); }, "__len__(self, /)\n--\n\n")
      .def("close", [](py::object self) { the_search(self).close(); },
           "close(self)\n--\n\nStops the search: its threads leave their maps and end. From another thread, the loop "
           "that iterates the search ends.")
      .def("__enter__", [](py::object self) { the_search(self); return self; }, "__enter__(self)\n--\n\n")
      .def("__exit__", [](py::object self, py::args) { the_search(self).close(); }, "__exit__(self, *args)\n--\n\n")
      .def("__repr__", [](py::object self) { return the_search(self).describe(); }, "__repr__(self, /)\n--\n\n");

  // Arguments from variants onward are keyword-only; the six variant keywords are passed on as
  // name and value pairs, and only those not None are applied.
  module.def(
      "search",
      [](py::object seeds, py::object where, py::object top, py::object by, py::object jobs, py::object variants,
         py::object progress, py::object lake, py::object symmetry, py::object keep, py::object water, py::object trees,
         py::object hills) {
        return start_search(seeds, where, top, by, jobs, variants, progress,
                            {{"lake", lake}, {"symmetry", symmetry}, {"keep", keep}, {"water", water}, {"trees", trees},
                             {"hills", hills}});
      },
      py::arg("seeds"), py::arg("where") = py::none(), py::arg("top") = py::none(), py::arg("by") = py::none(),
      py::arg("jobs") = 0, py::kw_only(), py::arg("variants") = py::none(), py::arg("progress") = false,
      py::arg("lake") = py::none(), py::arg("symmetry") = py::none(), py::arg("keep") = py::none(),
      py::arg("water") = py::none(), py::arg("trees") = py::none(), py::arg("hills") = py::none(),
      py::return_value_policy::take_ownership,
      R"(search(seeds, where=None, top=None, by=None, jobs=0, *, variants=None, progress=False, lake=None, symmetry=None, keep=None, water=None, trees=None, hills=None)
--

The figures of many maps, as `vxltool search` makes them: one record per map that
passes `where`, {"seed": N, "map": NAME, figure: value, ...}, where NAME is the map's
name ('5', '5:lake=north'), which generate(name=NAME) makes.
seeds: a seed list as vxltool search reads it ('1-1000', '1-8,100', 'all'; records in
increasing seed order), one seed, a range(), or any iterable of seeds (a list, a
numpy array, a generator), read as the search goes and made in its order.
where: an expression over the figures, e.g. 'water_percent < 10 and (fairness >= 0.5
or not blue_cover > 2000)'. top and by: only the best `top` records by the figure `by`
('-figure' for the lowest), best first, ties by the smaller seed, then the name.
jobs: worker threads, 0 for every processor.
The variant, as for generate(): lake, symmetry, keep, water, trees, hills; variants:
several variants of each seed, each as vxltool's --variant reads it ('lake=north',
'default') or a dict of options, on top of those keywords.
progress: show a progress bar on a terminal (tqdm's when it is installed).
The maps are made without the interpreter's lock; break, close(), a with block or
Ctrl-C stops the work. Raises ValueError for a malformed seed list, expression or
variant or an unknown figure, TypeError for wrong types.)");
}

}  // namespace vormap
