// SPDX-License-Identifier: MIT
#pragma once
// sinf over a block of floats, bit for bit the C library's sinf.
//
// The modulation kernels spend most of their time in sinf. Where the C
// library's sinf is the one this was written against (glibc's: the argument
// widened to double, reduced to ±π/4 by a multiply-subtract below 120 and by
// 4/π in fixed point above, then a short polynomial), every lane of a vector
// runs the very same operation sequence in double: the same reductions, the
// same polynomials, the same final rounding. That library is built twice on
// x86-64, with fused multiply-adds for processors that have them and with
// separate multiplies and adds for the others, and picks one at run time; the
// vector code comes in the same two roundings (the fused one only where the
// vector instruction set has FMA).
//
// For each instruction set dispatch can choose, a self-check against the
// library's own sinf on first use decides which rounding, if any, matches.
// sinfBlock takes the vector path where one does and the vector has at least
// four double lanes (with two it is slower than sinf itself); otherwise each
// element goes through sinf. Lanes the vector path does not cover exactly
// (infinities, NaNs, a reduced argument of exactly 0) go through sinf too.

#include <cstdint>
#include <optional>

namespace qelp {

// How the vector path rounds a*b + c: once, as the C library's build for
// processors with FMA does, or after the product and again after the sum.
enum class SinfRounding { kFused, kSeparate };

// out[i] = sinf(in[i]) for i < count; in and out may be the same array.
void sinfBlock(const float* in, float* out, int64_t count);

// Whether sinfBlock uses its vector path on the instruction set dispatch
// chooses now.
bool sinfBlockIsVectorised();

// The rounding in which the vector path of that instruction set matches the
// C library by its self-check, if any (also where sinfBlock does not take
// it because it would be slower).
std::optional<SinfRounding> sinfBlockRounding();

// The vector path of the instruction set dispatch chooses now, in the given
// rounding and without the self-check, for the exhaustive test and the
// benchmark; returns false (and writes nothing) when that instruction set has
// no vector path in that rounding.
bool sinfBlockVectorOnly(SinfRounding rounding, const float* in, float* out, int64_t count);

}  // namespace qelp
