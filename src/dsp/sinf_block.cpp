#include "dsp/sinf_block.h"

#include <cmath>
#include <cstring>

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__FMA__)
#define QELP_SINF_VECTOR 1
// GCC 12 flags the intrinsics' own placeholder operands as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace qelp {
namespace {

void scalarSinf(const float* in, float* out, int64_t count) {
  for (int64_t i = 0; i < count; i++) out[i] = sinf(in[i]);
}

#ifdef QELP_SINF_VECTOR

// 4/π in 192 bits, the window for each exponent range starting at entry
// (bits >> 26) & 15; entries k, k + 4 and k + 8 form a 96-bit window.
alignas(64) constexpr uint32_t kInvPio4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041};

constexpr double kHalfPiInverse24 = 0x1.45f306dc9c883p+23;  // 2/π · 2^24
constexpr double kHalfPi = 0x1.921fb54442d18p0;
constexpr double kPi64 = 0x1.921fb54442d18p-62;  // π · 2^-64
// Cosine and sine polynomials on [−π/4, π/4].
constexpr double kC0 = 0x1p0, kC1 = -0x1.ffffffd0c621cp-2, kC2 = 0x1.55553e1068f19p-5,
                 kC3 = -0x1.6c087e89a359dp-10, kC4 = 0x1.99343027bf8c3p-16;
constexpr double kS1 = -0x1.555545995a603p-3, kS2 = 0x1.1107605230bc4p-7,
                 kS3 = -0x1.994eb3774cf24p-13;

// Exponent-and-top-mantissa classes of |y|.
constexpr int kTopTiny = 0x398;   // |y| < 2^-12: sin y rounds to y
constexpr int kTopSmall = 0x3f4;  // |y| < π/4: no reduction
constexpr int kTopMid = 0x42f;    // |y| < 120: one multiply-subtract reduction
constexpr int kTopInf = 0x7f8;    // beyond: integer reduction; inf and NaN

// Eight sines; `fallback` gets the lanes that must go through sinf itself.
__m256 sinf8(__m256 y, __mmask8& fallback) {
  const __m256i xi = _mm256_castps_si256(y);
  const __m256i top = _mm256_and_si256(_mm256_srli_epi32(xi, 20), _mm256_set1_epi32(0x7ff));
  const __m512d x = _mm512_cvtps_pd(y);
  const __mmask8 tiny = _mm256_cmplt_epi32_mask(top, _mm256_set1_epi32(kTopTiny));
  const __mmask8 small = _mm256_cmplt_epi32_mask(top, _mm256_set1_epi32(kTopSmall));
  const __mmask8 mid = _mm256_cmplt_epi32_mask(top, _mm256_set1_epi32(kTopMid));
  const __mmask8 finite = _mm256_cmplt_epi32_mask(top, _mm256_set1_epi32(kTopInf));

  // Lanes below π/4 need no reduction: quadrant 0, r = x.
  __m512d r = x;
  __m256i n = _mm256_setzero_si256();
  __m256i q = _mm256_setzero_si256();

  const __mmask8 midOnly = static_cast<__mmask8>(mid & ~small);
  if (midOnly != 0) {
    // |y| < 120: quadrant round(x · 2/π), r = x − n·π/2 in one fused step.
    const __m512d xMid = _mm512_maskz_mov_pd(midOnly, x);
    const __m256i scaled =
        _mm512_cvttpd_epi32(_mm512_mul_pd(xMid, _mm512_set1_pd(kHalfPiInverse24)));
    const __m256i nMid =
        _mm256_srai_epi32(_mm256_add_epi32(scaled, _mm256_set1_epi32(0x800000)), 24);
    const __m512d rMid = _mm512_fnmadd_pd(_mm512_cvtepi32_pd(nMid), _mm512_set1_pd(kHalfPi), x);
    r = _mm512_mask_blend_pd(midOnly, r, rMid);
    n = _mm256_mask_blend_epi32(midOnly, n, nMid);
    q = _mm256_mask_blend_epi32(midOnly, q, _mm256_and_si256(nMid, _mm256_set1_epi32(3)));
  }

  const __mmask8 large = static_cast<__mmask8>(~mid);
  if (large != 0) {
    // Larger: the mantissa times a 96-bit window of 4/π gives the quadrant
    // and the fraction in 2.62 fixed point. The window starts at entry
    // (bits >> 26) & 15 of the table, picked by two-register permutes.
    const __m256i window = _mm256_and_si256(_mm256_srli_epi32(xi, 26), _mm256_set1_epi32(15));
    const __m256i shift = _mm256_and_si256(_mm256_srli_epi32(xi, 23), _mm256_set1_epi32(7));
    const __m256i mant =
        _mm256_sllv_epi32(_mm256_or_si256(_mm256_and_si256(xi, _mm256_set1_epi32(0x7fffff)),
                                          _mm256_set1_epi32(0x800000)),
                          shift);
    const auto entries = [&](int first) {
      return _mm256_permutex2var_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kInvPio4 + first)), window,
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kInvPio4 + first + 8)));
    };
    const __m256i w0 = entries(0);
    const __m256i w4 = entries(4);
    const __m256i w8 = entries(8);
    const __m512i mant64 = _mm512_cvtepu32_epi64(mant);
    const __m512i low = _mm512_cvtepu32_epi64(_mm256_mullo_epi32(mant, w0));
    const __m512i middle = _mm512_mul_epu32(mant64, _mm512_cvtepu32_epi64(w4));
    const __m512i high = _mm512_mul_epu32(mant64, _mm512_cvtepu32_epi64(w8));
    __m512i fraction = _mm512_add_epi64(
        _mm512_or_si512(_mm512_srli_epi64(high, 32), _mm512_slli_epi64(low, 32)), middle);
    const __m512i quadrant =
        _mm512_srli_epi64(_mm512_add_epi64(fraction, _mm512_set1_epi64(int64_t{1} << 61)), 62);
    fraction = _mm512_sub_epi64(fraction, _mm512_slli_epi64(quadrant, 62));
    const __m512d rLarge = _mm512_mul_pd(_mm512_cvtepi64_pd(fraction), _mm512_set1_pd(kPi64));
    const __m256i nLarge = _mm512_cvtepi64_epi32(quadrant);
    const __m256i qLarge =
        _mm256_and_si256(_mm256_add_epi32(nLarge, _mm256_srli_epi32(xi, 31)), _mm256_set1_epi32(3));
    r = _mm512_mask_blend_pd(large, r, rLarge);
    n = _mm256_mask_blend_epi32(large, n, nLarge);
    q = _mm256_mask_blend_epi32(large, q, qLarge);
  }

  const __m512d r2 = _mm512_mul_pd(r, r);
  // Sine polynomial (even quadrants).
  const __m512d s1p = _mm512_fmadd_pd(r2, _mm512_set1_pd(kS3), _mm512_set1_pd(kS2));
  const __m512d r3 = _mm512_mul_pd(r2, r);
  const __m512d r7 = _mm512_mul_pd(r2, r3);
  const __m512d s = _mm512_fmadd_pd(r3, _mm512_set1_pd(kS1), r);
  const __m512d sine = _mm512_fmadd_pd(s1p, r7, s);
  // Cosine polynomial (odd quadrants).
  const __m512d r4 = _mm512_mul_pd(r2, r2);
  const __m512d c1p = _mm512_fmadd_pd(r2, _mm512_set1_pd(kC1), _mm512_set1_pd(kC0));
  const __m512d c2p = _mm512_fmadd_pd(r2, _mm512_set1_pd(kC4), _mm512_set1_pd(kC3));
  const __m512d r6 = _mm512_mul_pd(r2, r4);
  const __m512d c = _mm512_fmadd_pd(r4, _mm512_set1_pd(kC2), c1p);
  const __m512d cosine = _mm512_fmadd_pd(c2p, r6, c);

  const __mmask8 odd = _mm256_test_epi32_mask(n, _mm256_set1_epi32(1));
  __m512d result = _mm512_mask_blend_pd(odd, sine, cosine);
  // The sign: for the cosine the second table (quadrants 2, 3), for the sine
  // the sign of quadrants 1 and 2; both are exact negations.
  const __mmask8 flipOdd = _mm256_test_epi32_mask(q, _mm256_set1_epi32(2));
  const __mmask8 flipEven =
      _mm256_test_epi32_mask(_mm256_xor_si256(q, _mm256_srli_epi32(q, 1)), _mm256_set1_epi32(1));
  const __mmask8 flip = static_cast<__mmask8>((odd & flipOdd) | (~odd & flipEven));
  result = _mm512_mask_xor_pd(result, flip, result, _mm512_set1_pd(-0.0));

  const __m256 single = _mm512_cvtpd_ps(result);
  const __mmask8 zeroReduced = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_EQ_OQ);
  fallback = static_cast<__mmask8>(~finite | (zeroReduced & ~tiny));
  return _mm256_mask_blend_ps(tiny, single, y);
}

void vectorSinf(const float* in, float* out, int64_t count) {
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __mmask8 fallback = 0;
    const __m256 result = sinf8(_mm256_loadu_ps(in + i), fallback);
    if (fallback != 0) {
      alignas(32) float lanes[8];
      alignas(32) float inputs[8];
      _mm256_store_ps(lanes, result);
      std::memcpy(inputs, in + i, sizeof inputs);
      for (int l = 0; l < 8; l++) {
        if (fallback & (1u << l)) lanes[l] = sinf(inputs[l]);
      }
      std::memcpy(out + i, lanes, sizeof lanes);
    } else {
      _mm256_storeu_ps(out + i, result);
    }
  }
  if (i < count) {
    alignas(32) float inputs[8] = {};
    alignas(32) float lanes[8];
    std::memcpy(inputs, in + i, static_cast<size_t>(count - i) * sizeof(float));
    __mmask8 fallback = 0;
    _mm256_store_ps(lanes, sinf8(_mm256_load_ps(inputs), fallback));
    for (int64_t l = 0; l < count - i; l++) {
      out[i + l] = (fallback & (1u << l)) ? sinf(inputs[l]) : lanes[l];
    }
  }
}

// A spread of arguments over every class and many exponents, plus values
// around the class limits, checked against the library's own sinf.
bool vectorMatchesLibrary() {
  constexpr int kCount = 1 << 14;
  static float inputs[kCount];
  static float ours[kCount];
  uint32_t state = 0x12345678u;
  for (int i = 0; i < kCount; i++) {
    state = state * 1664525u + 1013904223u;
    // Exponents from 2^-20 to 2^40 and both signs; some integers and
    // multiples of π/2 where the reduction cancels most.
    const uint32_t exponent = 107u + (state >> 8) % 60u;
    uint32_t bits = (state & 0x80000000u) | (exponent << 23) | ((state * 2654435761u) & 0x7fffffu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (i % 16 == 1) value = static_cast<float>(i / 16) * 1.5707964f;
    if (i % 16 == 2) value = static_cast<float>(i) * 0.25f;
    inputs[i] = value;
  }
  vectorSinf(inputs, ours, kCount);
  for (int i = 0; i < kCount; i++) {
    const float expected = sinf(inputs[i]);
    if (std::memcmp(&expected, &ours[i], sizeof expected) != 0) return false;
  }
  return true;
}

#endif  // QELP_SINF_VECTOR

}  // namespace

bool sinfBlockIsVectorised() {
#ifdef QELP_SINF_VECTOR
  static const bool matches = vectorMatchesLibrary();
  return matches;
#else
  return false;
#endif
}

void sinfBlock(const float* in, float* out, int64_t count) {
#ifdef QELP_SINF_VECTOR
  if (sinfBlockIsVectorised()) {
    vectorSinf(in, out, count);
    return;
  }
#endif
  scalarSinf(in, out, count);
}

bool sinfBlockVectorOnly(const float* in, float* out, int64_t count) {
#ifdef QELP_SINF_VECTOR
  vectorSinf(in, out, count);
  return true;
#else
  (void)in;
  (void)out;
  (void)count;
  return false;
#endif
}

}  // namespace qelp
