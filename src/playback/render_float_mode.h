// SPDX-License-Identifier: MIT
#pragma once
// The floating-point mode of the render thread: flush-to-zero and
// denormals-are-zero.
//
// A fade multiplies the sound by a gain, and a sound that decays towards
// silence passes through the denormal range; on x86 every operation on a
// denormal may take a microcode assist of a hundred cycles or more, enough to
// miss a deadline at small device buffers. With both modes on, a denormal
// input counts as zero and a denormal result becomes zero: what differs lies
// below 1.2e-38, far under any converter's noise floor. The operations run on
// worker threads in the default mode, so their results keep every bit.
//
// x86-64: MXCSR's FTZ (bit 15) and DAZ (bit 6). arm64: FPCR's FZ (bit 24),
// which flushes denormal inputs and results alike. Elsewhere nothing is set.

#include <cstdint>

namespace qelp {

// Whether this build knows how to set the mode on its processor.
bool renderFloatModeSupported();

// True when the calling thread runs with denormals flushed as the render
// thread needs (always false where the mode is not supported).
bool renderFloatModeOn();

// Sets the mode on the calling thread. Cheap once it is set: the control
// register is only read, and written only when the bits are off, so calling
// it at each render call sets it once per thread.
void enterRenderFloatMode();

// The calling thread's floating-point control word, saved and put back, for
// a render call made on a thread that is not a render thread (the manual
// output unit runs the callback on the caller's own thread).
class SavedFloatMode {
 public:
  SavedFloatMode();
  ~SavedFloatMode();
  SavedFloatMode(const SavedFloatMode&) = delete;
  SavedFloatMode& operator=(const SavedFloatMode&) = delete;

 private:
  uint64_t saved_;
};

}  // namespace qelp
