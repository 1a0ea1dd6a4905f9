// Compiled once per instruction set (Highway's foreach_target re-includes this
// file); the parts outside HWY_NAMESPACE are compiled only once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "generator/random/noise_grid.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#ifndef VORMAP_RANDOM_NOISE_GRID_SHARED
#define VORMAP_RANDOM_NOISE_GRID_SHARED

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "generator/random/gradient_noise.h"
#include "generator/random/noise_grid.h"

namespace vormap::noise_grid_detail {

inline constexpr int row_length = 512;

// What one coordinate contributes on its axis: the two wrapped lattice
// indices of its cell, its two offsets and its fade, exactly as
// gradient_noise forms them.
struct axis_cell {
  uint32_t cell0, cell1;
  float offset0, offset1, fade;
};

inline axis_cell locate(float c, uint32_t mask) {
  const auto c0 = static_cast<int32_t>(std::floor(static_cast<double>(c)));
  const auto u = static_cast<uint32_t>(c0);
  const float f = static_cast<float>(static_cast<double>(c) - c0);
  return {u & mask, (u + 1) & mask, f, static_cast<float>(static_cast<double>(f) - 1),
          noise_fade(f)};
}

// A corner's gradient term is always (A ^ sa) + (B ^ sb), negated when sr is
// set, with A the x or y offset and B the y or z offset (x - y is x + (-y),
// -(x + y) is the negated sum: the same IEEE results, signed zeros included).
// Its five bits, per hash AND 15:
enum : uint8_t {
  a_is_x = 1,   // else A is the y offset
  b_is_y = 2,   // else B is the z offset
  negate_a = 4,
  negate_b = 8,
  negate_sum = 16,
};
inline constexpr uint8_t corner_terms[16] = {
    a_is_x | b_is_y,                   // x + y
    a_is_x | b_is_y | negate_a,        // y - x
    a_is_x | b_is_y | negate_b,        // x - y
    a_is_x | b_is_y | negate_sum,      // -(x + y)
    a_is_x,                            // x + z
    a_is_x | negate_a,                 // z - x
    a_is_x | negate_b,                 // x - z
    a_is_x | negate_sum,               // -(x + z)
    0,                                 // y + z
    negate_a,                          // z - y
    negate_b,                          // y - z
    negate_sum,                        // -(y + z)
    a_is_x | b_is_y,                   // x + y
    a_is_x | b_is_y | negate_a,        // y - x
    0,                                 // y + z
    negate_b,                          // y - z
};

// Everything the rows of one call share. The y axis is laid out for vector
// loads; `by_hash[b]` holds the corner terms of the hashes P[b + z0] (low
// byte) and P[b + z1] (high byte), which depend only on b once z is fixed.
struct grid_plan {
  alignas(64) int32_t y_cell0[row_length];
  alignas(64) int32_t y_cell1[row_length];
  alignas(64) float y_offset0[row_length];
  alignas(64) float y_offset1[row_length];
  alignas(64) double y_fade[row_length];
  uint32_t y_cells;  // 1 + the largest y lattice index used
  uint32_t x_mask;
  float z_offset0, z_offset1;
  double z_fade;
  uint16_t by_hash[256];
  noise_mapping mapping;
};

inline void plan_grid(grid_plan& plan, const float* ys, int count, float z, int32_t x_wrap,
                      int32_t y_wrap, int32_t z_wrap, const noise_mapping& mapping) {
  const uint32_t my = noise_wrap_mask(y_wrap);
  uint32_t largest = 0;
  for (int c = 0; c < row_length; ++c) {
    // Positions past `count` repeat the first; their results are not used.
    const axis_cell a = locate(ys[c < count ? c : 0], my);
    plan.y_cell0[c] = static_cast<int32_t>(a.cell0);
    plan.y_cell1[c] = static_cast<int32_t>(a.cell1);
    plan.y_offset0[c] = a.offset0;
    plan.y_offset1[c] = a.offset1;
    plan.y_fade[c] = a.fade;
    largest = std::max({largest, a.cell0, a.cell1});
  }
  plan.y_cells = largest + 1;
  plan.x_mask = noise_wrap_mask(x_wrap);
  const axis_cell zc = locate(z, noise_wrap_mask(z_wrap));
  plan.z_offset0 = zc.offset0;
  plan.z_offset1 = zc.offset1;
  plan.z_fade = zc.fade;
  const auto& P = noise_permutation;
  for (int b = 0; b < 256; ++b) {
    const int32_t h0 = P[b + static_cast<int32_t>(zc.cell0)];
    const int32_t h1 = P[b + static_cast<int32_t>(zc.cell1)];
    plan.by_hash[b] = static_cast<uint16_t>(corner_terms[h0 & 15] | corner_terms[h1 & 15] << 8);
  }
  plan.mapping = mapping;
}

// Largest y lattice index + 1 that a row's table can hold: 0..255 with a
// wrap, up to 256 without (coordinates in [0, 256)).
inline constexpr int max_y_cells = 257;

}  // namespace vormap::noise_grid_detail

#endif  // VORMAP_RANDOM_NOISE_GRID_SHARED

HWY_BEFORE_NAMESPACE();
namespace vormap::noise_grid_detail {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// `yes` where `flag` (signed) has its sign bit set, else `no`.
template <class VI, class VF>
HWY_INLINE VF if_sign(VI flag, VF yes, VF no) {
  const hn::DFromV<VF> df;
#if HWY_TARGET == HWY_SSSE3
  // Without SSE4's blend the mask must be whole lanes.
  flag = hn::BroadcastSignBit(flag);
#endif
  const hn::RebindToSigned<decltype(df)> di;
  return hn::BitCast(df, hn::IfNegativeThenElse(flag, hn::BitCast(di, yes), hn::BitCast(di, no)));
}

// One corner's value, in single precision: its terms are byte S / 8 of `terms`.
// The offsets are singles, so the single sum is the double sum rounded to
// single (a double holds more than twice a single's digits plus two).
template <int S, class DF, class VI, class VF>
HWY_INLINE VF corner(DF df, VI terms, VF x, VF y, VF z) {
  const hn::RebindToSigned<DF> di;
  const VI sign = hn::Set(di, INT32_MIN);
  // Each flag shifted up to the sign bit, which is all that selects or flips.
  const VF a = if_sign(hn::ShiftLeft<31 - S>(terms), x, y);
  const VF b = if_sign(hn::ShiftLeft<30 - S>(terms), y, z);
  const VF flip_a = hn::BitCast(df, hn::And(hn::ShiftLeft<29 - S>(terms), sign));
  const VF flip_b = hn::BitCast(df, hn::And(hn::ShiftLeft<28 - S>(terms), sign));
  const VF flip_sum = hn::BitCast(df, hn::And(hn::ShiftLeft<27 - S>(terms), sign));
  return hn::Xor(hn::Add(hn::Xor(a, flip_a), hn::Xor(b, flip_b)), flip_sum);
}

// (b - a) * t + a.
template <class V>
HWY_INLINE V lerp(V a, V b, V t) {
  return hn::Add(hn::Mul(hn::Sub(b, a), t), a);
}

// For a run of points in one y cell the corner terms are the same in every
// lane, and a corner is K + Y negated when S is set: K the part fixed for the
// row (an x or z offset, or the whole sum when the gradient is x and z), Y the
// point's y offset, negated or not, or -0 (K + -0 is K, signed zeros
// included). Addition is commutative, so the order of the operands does not
// matter. Per 5-bit code: which K (of the eight below), which Y, and S.
struct uniform_code {
  uint8_t k[32];       // x, -x, z, -z, x + z, -x + z, x + -z, -x + -z
  uint8_t y[32];       // y, -y, -0
  uint32_t negate[32];  // sign bit or 0
};
inline constexpr uniform_code uniform_codes = [] {
  uniform_code u{};
  for (int code = 0; code < 32; ++code) {
    const int flip_a = code & negate_a ? 1 : 0, flip_b = code & negate_b ? 1 : 0;
    if (!(code & a_is_x)) {  // y and z
      u.k[code] = static_cast<uint8_t>(2 + flip_b);
      u.y[code] = static_cast<uint8_t>(flip_a);
    } else if (code & b_is_y) {  // x and y
      u.k[code] = static_cast<uint8_t>(flip_a);
      u.y[code] = static_cast<uint8_t>(flip_b);
    } else {  // x and z
      u.k[code] = static_cast<uint8_t>(4 + flip_a + 2 * flip_b);
      u.y[code] = 2;
    }
    u.negate[code] = code & negate_sum ? 0x80000000u : 0;
  }
  return u;
}();

// The eight K of a corner with x offset x and z offset z, in the order above.
inline void uniform_constants(float x, float z, float (&k)[8]) {
  const float terms[8] = {x, -x, z, -z, x + z, -x + z, x + -z, -x + -z};
  std::copy(terms, terms + 8, k);
}

template <bool kRaw, class Out>
HWY_INLINE void noise_rows(const grid_plan& plan, const float* xs, int64_t rows, Out* out) {
#if HWY_TARGET == HWY_SCALAR
  const hn::ScalableTag<double> dd;
  const hn::Rebind<float, decltype(dd)> df;
#else
  const hn::ScalableTag<float> df;
  const hn::Repartition<double, decltype(df)> dd;
#endif
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<float, decltype(dd)> dh;
  using VF = hn::Vec<decltype(df)>;
  using VD = hn::Vec<decltype(dd)>;
  const size_t NF = hn::Lanes(df), ND = hn::Lanes(dd);
  constexpr size_t kMaxLanes = hn::MaxLanes(df);
  const auto& P = noise_permutation;

  // Per y lattice index, the terms of the four corners (x side i, z side k)
  // in byte 2i + k: depends only on the row's two x hashes. Room past the
  // last cell for whole-vector loads; the lanes past it are never picked.
  alignas(64) int32_t terms[max_y_cells + kMaxLanes] = {};
  int32_t terms_for_a0 = -1, terms_for_a1 = -1;

  // How each vector of the row finds its terms. All in one y cell: once for
  // the vector. Cells within one vector's width of the vector's first (as in
  // every layer): one load from there and a shuffle by the cells' distances
  // from it. Else a gather.
  enum class reach : uint8_t { uniform, nearby, gather };
  reach how[row_length];
  alignas(64) int32_t distance0[row_length], distance1[row_length];
  bool any_uniform = false;
  for (size_t c = 0; c < static_cast<size_t>(row_length); c += NF) {
    // Both cells: with a wrap that is not a power of two, equal first cells
    // may have different second ones.
    const int32_t *cells0 = plan.y_cell0 + c, *cells1 = plan.y_cell1 + c;
    bool nearby = true;
    for (size_t l = 0; l < NF; ++l) {
      distance0[c + l] = cells0[l] - cells0[0];
      distance1[c + l] = cells1[l] - cells1[0];
      nearby &= distance0[c + l] >= 0 && distance0[c + l] < static_cast<int32_t>(NF) &&
                distance1[c + l] >= 0 && distance1[c + l] < static_cast<int32_t>(NF);
    }
    if (std::equal(cells0 + 1, cells0 + NF, cells0) && std::equal(cells1 + 1, cells1 + NF, cells1)) {
      how[c / NF] = reach::uniform;
      any_uniform = true;
    } else {
      how[c / NF] = nearby ? reach::nearby : reach::gather;
    }
  }
  // K per corner (byte 2i + kz of the terms), for the row's offsets.
  float constants[4][8];
  // The corners of the last uniform vector's cells, each K, S and which Y,
  // stored at 4i + 2j + kz; they hold until the cells or the row change.
  int32_t decoded_cell0 = -1, decoded_cell1 = -1;
  float decoded_k[8] = {};
  int32_t decoded_negate[8] = {};
  uint8_t decoded_y[8] = {};

  const VF z0 = hn::Set(df, plan.z_offset0), z1 = hn::Set(df, plan.z_offset1);
  const VD w = hn::Set(dd, plan.z_fade);
  // ((n * scale + 1) * 0.5) * span is (n * scale + 1) * (span * 0.5): both
  // halvings are exact (neither value is near the bottom of the double
  // range), so either way it is the one rounding of the same product.
  const VD scale = hn::Set(dd, plan.mapping.scale);
  const VD half_span = hn::Set(dd, plan.mapping.span * 0.5);
  const VD low = hn::Set(dd, plan.mapping.low);
  const VD one = hn::Set(dd, 1.0);
  const auto round = [&](VD value) { return hn::PromoteTo(dd, hn::DemoteTo(dh, value)); };

  // A few vectors a step: first their corners, in single lanes, then the
  // blends in double lanes, so that many independent chains are in flight.
  constexpr size_t kStep = 4;
  alignas(64) float corners[kStep][8][kMaxLanes];
  // Per y side j: the offsets, negated, and -0.
  alignas(64) float y_choices[2][3][kMaxLanes];
  hn::Store(hn::Set(df, -0.0f), df, y_choices[0][2]);
  hn::Store(hn::Set(df, -0.0f), df, y_choices[1][2]);
  const VF sign = hn::BitCast(df, hn::Set(di, INT32_MIN));

  for (int64_t r = 0; r < rows; ++r) {
    const axis_cell xc = locate(xs[r], plan.x_mask);
    const int32_t a0 = P[xc.cell0], a1 = P[xc.cell1];
    if (a0 != terms_for_a0 || a1 != terms_for_a1) {
      for (uint32_t cell = 0; cell < plan.y_cells; ++cell) {
        terms[cell] = static_cast<int32_t>(
            plan.by_hash[P[a0 + static_cast<int32_t>(cell)]] |
            uint32_t{plan.by_hash[P[a1 + static_cast<int32_t>(cell)]]} << 16);
      }
      terms_for_a0 = a0;
      terms_for_a1 = a1;
    }
    if (any_uniform) {
      uniform_constants(xc.offset0, plan.z_offset0, constants[0]);
      uniform_constants(xc.offset0, plan.z_offset1, constants[1]);
      uniform_constants(xc.offset1, plan.z_offset0, constants[2]);
      uniform_constants(xc.offset1, plan.z_offset1, constants[3]);
      decoded_cell0 = -1;
    }
    const VF x0 = hn::Set(df, xc.offset0), x1 = hn::Set(df, xc.offset1);
    const VD u = hn::Set(dd, xc.fade);
    Out* row = out + r * row_length;
    for (size_t c = 0; c < static_cast<size_t>(row_length); c += kStep * NF) {
      for (size_t k = 0; k < kStep; ++k) {
        const size_t at = c + k * NF;
        float(*n)[kMaxLanes] = corners[k];
        const VF y0 = hn::Load(df, plan.y_offset0 + at), y1 = hn::Load(df, plan.y_offset1 + at);
        if (how[at / NF] == reach::uniform) {
          const int32_t cell0 = plan.y_cell0[at], cell1 = plan.y_cell1[at];
          if (cell0 != decoded_cell0 || cell1 != decoded_cell1) {
            const int32_t terms_j[2] = {terms[cell0], terms[cell1]};
            // Byte 2i + kz of the terms of cell j is corner (i, j, kz).
            for (int q = 0; q < 8; ++q) {
              const int i = q >> 2, j = (q >> 1) & 1, kz = q & 1;
              const uint32_t code = static_cast<uint32_t>(terms_j[j]) >> (8 * (2 * i + kz)) & 31;
              decoded_k[q] = constants[2 * i + kz][uniform_codes.k[code]];
              decoded_negate[q] = static_cast<int32_t>(uniform_codes.negate[code]);
              decoded_y[q] = uniform_codes.y[code];
            }
            decoded_cell0 = cell0;
            decoded_cell1 = cell1;
          }
          hn::Store(y0, df, y_choices[0][0]);
          hn::Store(hn::Xor(y0, sign), df, y_choices[0][1]);
          hn::Store(y1, df, y_choices[1][0]);
          hn::Store(hn::Xor(y1, sign), df, y_choices[1][1]);
          for (int q = 0; q < 8; ++q) {
            const VF sum = hn::Add(hn::Set(df, decoded_k[q]),
                                   hn::Load(df, y_choices[(q >> 1) & 1][decoded_y[q]]));
            hn::Store(hn::Xor(sum, hn::BitCast(df, hn::Set(di, decoded_negate[q]))), df, n[q]);
          }
          continue;
        }
        const bool nearby = how[at / NF] == reach::nearby;
        const auto fetch = [&](const int32_t* cells, const int32_t* distance) {
          if (nearby) {
            return hn::TableLookupLanes(hn::LoadU(di, terms + cells[at]),
                                        hn::IndicesFromVec(di, hn::Load(di, distance + at)));
          }
          return hn::GatherIndex(di, terms, hn::Load(di, cells + at));
        };
        const auto t0 = fetch(plan.y_cell0, distance0), t1 = fetch(plan.y_cell1, distance1);
        // Corner (i, j, kz) at 4i + 2j + kz.
        hn::Store(corner<0>(df, t0, x0, y0, z0), df, n[0]);
        hn::Store(corner<8>(df, t0, x0, y0, z1), df, n[1]);
        hn::Store(corner<0>(df, t1, x0, y1, z0), df, n[2]);
        hn::Store(corner<8>(df, t1, x0, y1, z1), df, n[3]);
        hn::Store(corner<16>(df, t0, x1, y0, z0), df, n[4]);
        hn::Store(corner<24>(df, t0, x1, y0, z1), df, n[5]);
        hn::Store(corner<16>(df, t1, x1, y1, z0), df, n[6]);
        hn::Store(corner<24>(df, t1, x1, y1, z1), df, n[7]);
      }
      // Two chains at a time, written side by side: each is long and narrow.
      const auto finish = [&](size_t at, VD value) {
        if constexpr (kRaw) {
          hn::StoreU(value, dd, row + at);
        } else {
          const VD mapped =
              hn::Add(hn::Mul(hn::Add(hn::Mul(value, scale), one), half_span), low);
          hn::StoreU(hn::DemoteTo(dh, mapped), dh, row + at);
        }
      };
      for (size_t p = 0; p < kStep * NF; p += 2 * ND) {
        const size_t q = p + ND;
        const auto corner_at = [&](size_t o, int i, int j, int kz) {
          return hn::PromoteTo(dd, hn::Load(dh, corners[o / NF][4 * i + 2 * j + kz] + o % NF));
        };
        const VD vp = hn::Load(dd, plan.y_fade + c + p), vq = hn::Load(dd, plan.y_fade + c + q);
        const VD c00p = round(lerp(corner_at(p, 0, 0, 0), corner_at(p, 1, 0, 0), u));
        const VD c00q = round(lerp(corner_at(q, 0, 0, 0), corner_at(q, 1, 0, 0), u));
        const VD c10p = round(lerp(corner_at(p, 0, 1, 0), corner_at(p, 1, 1, 0), u));
        const VD c10q = round(lerp(corner_at(q, 0, 1, 0), corner_at(q, 1, 1, 0), u));
        const VD c01p = round(lerp(corner_at(p, 0, 0, 1), corner_at(p, 1, 0, 1), u));
        const VD c01q = round(lerp(corner_at(q, 0, 0, 1), corner_at(q, 1, 0, 1), u));
        const VD c11p = round(lerp(corner_at(p, 0, 1, 1), corner_at(p, 1, 1, 1), u));
        const VD c11q = round(lerp(corner_at(q, 0, 1, 1), corner_at(q, 1, 1, 1), u));
        const VD c0p = round(lerp(c00p, c10p, vp)), c0q = round(lerp(c00q, c10q, vq));
        const VD c1p = round(lerp(c01p, c11p, vp)), c1q = round(lerp(c01q, c11q, vq));
        finish(c + p, lerp(c0p, c1p, w));
        finish(c + q, lerp(c0q, c1q, w));
      }
    }
  }
}

void RawNoiseRows(const grid_plan& plan, const float* xs, int64_t rows, double* out) {
  noise_rows<true>(plan, xs, rows, out);
}

void MappedNoiseRows(const grid_plan& plan, const float* xs, int64_t rows, float* out) {
  noise_rows<false>(plan, xs, rows, out);
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace vormap::noise_grid_detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace vormap {

namespace noise_grid_detail {
HWY_EXPORT(RawNoiseRows);
HWY_EXPORT(MappedNoiseRows);
HWY_EXPORT(TargetName);
}  // namespace noise_grid_detail

void gradient_noise_grid(std::span<const float> xs, std::span<const float> ys, float z,
                         int32_t x_wrap, int32_t y_wrap, int32_t z_wrap, double* out) {
  using namespace noise_grid_detail;
  const size_t width = ys.size();
  grid_plan plan;
  std::vector<double> rows(xs.size() * row_length);
  for (size_t first = 0; first < width; first += row_length) {
    const size_t count = std::min<size_t>(row_length, width - first);
    plan_grid(plan, ys.data() + first, static_cast<int>(count), z, x_wrap, y_wrap, z_wrap, {});
    HWY_DYNAMIC_DISPATCH(RawNoiseRows)(plan, xs.data(), static_cast<int64_t>(xs.size()), rows.data());
    for (size_t r = 0; r < xs.size(); ++r)
      std::memcpy(out + r * width + first, rows.data() + r * row_length, count * sizeof(double));
  }
}

void mapped_noise_rows(std::span<const float> xs, const float (&ys)[512], float z, int32_t x_wrap,
                       int32_t y_wrap, int32_t z_wrap, const noise_mapping& mapping, float* out) {
  using namespace noise_grid_detail;
  grid_plan plan;
  plan_grid(plan, ys, row_length, z, x_wrap, y_wrap, z_wrap, mapping);
  HWY_DYNAMIC_DISPATCH(MappedNoiseRows)(plan, xs.data(), static_cast<int64_t>(xs.size()), out);
}

std::vector<int64_t> noise_grid_targets() { return hwy::SupportedAndGeneratedTargets(); }

const char* noise_grid_target_name() {
  using namespace noise_grid_detail;
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace vormap

#endif  // HWY_ONCE
