#pragma once
// sinf over a block of floats, bit for bit the C library's sinf.
//
// The modulation kernels spend most of their time in sinf. Where the C
// library is the one this was written against (glibc's FMA variant on x86-64
// with AVX-512), eight lanes at a time run the very same operation sequence:
// the same reductions, the same polynomial with the same fused multiply-adds,
// the same final rounding. A self-check against the library's own sinf on
// first use decides whether that path is taken; everywhere else each element
// goes through sinf itself. Lanes the vector path does not cover exactly
// (infinities, NaNs, a reduced argument of exactly 0) go through sinf too.

#include <cstdint>

namespace qelp {

// out[i] = sinf(in[i]) for i < count; in and out may be the same array.
void sinfBlock(const float* in, float* out, int64_t count);

// Whether sinfBlock uses its vector path on this machine.
bool sinfBlockIsVectorised();

// The vector path alone (no self-check), for the exhaustive test; returns
// false when it is not compiled in.
bool sinfBlockVectorOnly(const float* in, float* out, int64_t count);

}  // namespace qelp
