// vormap.search and vormap.Search: the seed search of search/seed_search.h
// as a Python iterator of records. The seeds come from a seed list, a range
// or any iterable, read lazily a few maps ahead; the interpreter's lock is
// released while the engine works, and signals (Ctrl-C) are answered between
// short waits.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "maptools/map_figures.h"
#include "vormap/vormap.h"

namespace vormap {

// How the module reads arguments and writes figures, so that the search's
// arguments read as generate()'s do and its records as Map.figures().
struct search_readers {
  int64_t (*whole_number)(pybind11::handle value, const std::string& what, int64_t low, int64_t high);
  std::string (*text)(pybind11::handle value, const std::string& what);
  void (*set_option)(map_options& options, const std::string& key, pybind11::handle value);
  pybind11::dict (*figures)(const map_figures& figures);
};

// Adds Search and search() to `module`.
void add_search(pybind11::module_& module, const search_readers& readers);

}  // namespace vormap
