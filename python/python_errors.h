// Raising Python's exceptions from the module's C++ code.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace vormap {

// Sets a Python exception of `type` and unwinds to pybind11, which hands it
// on to the caller.
[[noreturn]] inline void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw pybind11::error_already_set();
}

// The name of a value's type, for messages.
inline std::string type_name(pybind11::handle value) { return Py_TYPE(value.ptr())->tp_name; }

}  // namespace vormap
