// Which of the vector instruction sets compiled into the noise grids this
// processor runs. The generator answers Highway's run-time dispatch itself
// (hwy::SupportedTargets and hwy::GetChosenTarget are defined in
// vector_targets.cpp) instead of linking Highway's library, whose loading
// alone measures a timer for several milliseconds: more than a tenth of a
// whole run's least cost, paid before main by every program that links it.
#pragma once

#include <cstdint>

namespace vormap {

// Highway's target bits of the instruction sets this processor and its
// system can run, the portable fallback always among them.
int64_t supported_vector_targets();

// Makes the vector code use `target` (one bit of supported_vector_targets()
// that the code was compiled for), or the best one again for 0. For tests
// and benchmarks that compare the instruction sets; not for use while
// another thread makes noise.
void use_vector_target(int64_t target);

}  // namespace vormap
