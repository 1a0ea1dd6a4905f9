#include "generator/random/vector_targets.h"

#include <hwy/base.h>
#include <hwy/targets.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if HWY_ARCH_X86
#include <cpuid.h>
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vormap {

namespace {

// Only the sets below are ever reported; one compiled beyond them would be
// carried but never chosen, so the build says so instead.
#if HWY_ARCH_X86
static_assert((HWY_TARGETS & HWY_AVX3_DL) == 0, "AVX3_DL code is compiled but never detected");
#endif

int64_t detect() {
  // The portable fallback and whatever the compiler's baseline guarantees.
  int64_t targets = HWY_BASELINE_SCALAR | HWY_STATIC_TARGET;
#if HWY_ARCH_X86
  // Each set needs every feature its code is compiled with (Highway's
  // target strings); __builtin_cpu_supports also asks whether the system
  // saves the wider registers. F16C has no name there in every compiler:
  // its CPUID bit, usable only where AVX is.
  __builtin_cpu_init();
  unsigned a = 0, b = 0, c = 0, d = 0;
  const bool f16c = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
  const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
  const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("fma") && f16c;
  const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  if (ssse3) targets |= HWY_SSSE3;
  if (sse4) targets |= HWY_SSE4;
  if (avx2) targets |= HWY_AVX2;
  if (avx3) targets |= HWY_AVX3;
#elif HWY_ARCH_ARM_A64
  targets |= HWY_NEON;
#if defined(__linux__)
  // The generic SVE code runs at any vector length; the fixed-length
  // variants (256-bit SVE, 128-bit SVE2) are never reported.
  if ((getauxval(AT_HWCAP) & HWCAP_SVE) != 0) targets |= HWY_SVE;
#if defined(HWCAP2_SVE2)
  if ((getauxval(AT_HWCAP) & HWCAP_SVE) != 0 && (getauxval(AT_HWCAP2) & HWCAP2_SVE2) != 0) targets |= HWY_SVE2;
#endif
#endif
#endif
  return targets;
}

}  // namespace

int64_t supported_vector_targets() {
  static const int64_t targets = detect();
  return targets;
}

void use_vector_target(int64_t target) {
  hwy::GetChosenTarget().Update(target == 0 ? supported_vector_targets() : target);
}

}  // namespace vormap

// What Highway's dispatch asks of its library, and the report of a failed
// check in its vector code (which builds with checks on, the sanitizers'
// and the unoptimised, compile in).
namespace hwy {

int64_t SupportedTargets() { return vormap::supported_vector_targets(); }

void Abort(const char* file, int line, const char* format, ...) {
  std::fprintf(stderr, "vector code failed a check at %s:%d: ", file, line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::abort();
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

}  // namespace hwy
