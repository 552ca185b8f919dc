// SPDX-License-Identifier: MIT
#pragma once
// The peak scan every layer uses (normalize, harmonic distortion, the meter):
// the largest magnitude of a run of samples, and where its last occurrence is.
// Written once with Highway and dispatched at run time; every target gives
// the same bits (a maximum does not depend on the order it is taken in once
// NaNs are left out, and the comparison "a > peak" leaves them out).

#include <cstddef>
#include <cstdint>
#include <span>

namespace qelp {

// The largest |x[i]|, starting from 0.0; a NaN never wins. -0.0 counts as 0.0.
float peakMagnitude(std::span<const float> x);

// The same over `chunks` pieces of x on threads of their own (core/parallel.h,
// boundaries at multiples of `alignment` samples); the same bits for any split.
float peakMagnitude(std::span<const float> x, int chunks, int64_t alignment = 1);

// The index of the last x[i] with |x[i]| == magnitude; x.size() when there is
// none.
size_t lastOfMagnitude(std::span<const float> x, float magnitude);

// Both kernels of one target, as plain function pointers.
struct PeakScanKernels {
  float (*peakMagnitude)(const float* x, size_t count);
  size_t (*lastOfMagnitude)(const float* x, size_t count, float magnitude);
  int64_t target;  // Highway's bit for the target they were compiled for
};

// The kernels of the target dispatch chooses now. For callers that must not
// look them up on every call (the render thread): resolve once, keep the
// pointers.
PeakScanKernels peakScanKernels();

}  // namespace qelp
