// SPDX-License-Identifier: MIT
#pragma once
// sincos over a block of doubles, bit for bit the C library's sincos.
//
// The carrier of the sideband modulation needs the sine and the cosine of
// every sample's phase, and sincos was most of its time. glibc's sincos (the
// one this was written against) reduces the argument to a pair a + da near
// zero, splits |a| at the nearest multiple of 1/128, and adds a short
// polynomial correction to a table of sine and cosine at those multiples. On
// x86-64 the library picks at run time a build compiled with fused
// multiply-adds; the vector path runs that build's very operation sequence,
// fused where it fuses, in every lane, so it exists only where the vector
// instruction set has FMA.
//
// For each instruction set dispatch can choose, a self-check against the
// library's own sincos on first use decides whether the vector path matches;
// where it does not, or there is no vector path, every element goes through
// sincos. Lanes of magnitude 105414350 and up (a reduction in many words of
// 2/π), infinities and NaNs go through sincos too.

#include <cstdint>

namespace qelp {

// sines[i] = sin(in[i]), cosines[i] = cos(in[i]) as sincos gives them, for
// i < count. in may be the same array as either output.
void sincosBlock(const double* in, double* sines, double* cosines, int64_t count);

// Whether sincosBlock uses its vector path on the instruction set dispatch
// chooses now.
bool sincosBlockIsVectorised();

// The vector path of the instruction set dispatch chooses now, without the
// self-check, for the tests and the benchmark; returns false (and writes
// nothing) when that instruction set has none.
bool sincosBlockVectorOnly(const double* in, double* sines, double* cosines, int64_t count);

}  // namespace qelp
