// SPDX-License-Identifier: MIT
#include "playback/render_float_mode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace qelp {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// The mask is 0x8000 | 0x0040 = 0x8040 in MXCSR.
constexpr uint64_t kRenderBits = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
uint64_t readControl() { return _mm_getcsr(); }
void writeControl(uint64_t bits) { _mm_setcsr(static_cast<unsigned int>(bits)); }
constexpr bool kSupported = true;

#elif defined(__aarch64__)

constexpr uint64_t kRenderBits = uint64_t{1} << 24;  // FPCR.FZ
uint64_t readControl() {
  uint64_t bits = 0;
  // volatile makes each call read the register afresh, since its value changes between calls.
  asm volatile("mrs %0, fpcr" : "=r"(bits));
  return bits;
}
void writeControl(uint64_t bits) { asm volatile("msr fpcr, %0" : : "r"(bits)); }
constexpr bool kSupported = true;

#else

constexpr uint64_t kRenderBits = 0;
uint64_t readControl() { return 0; }
void writeControl(uint64_t) {}
constexpr bool kSupported = false;

#endif

}  // namespace

bool renderFloatModeSupported() { return kSupported; }

bool renderFloatModeOn() {
  // Without kSupported the zero mask of the fallback branch would compare 0 == 0 and report true.
  // On x86, FTZ alone gives 0x8000, not 0x8040, hence false.
  return kSupported && (readControl() & kRenderBits) == kRenderBits;
}

void enterRenderFloatMode() {
  const uint64_t bits = readControl();
  // OR keeps the thread's other control bits, such as the rounding mode.
  if ((bits & kRenderBits) != kRenderBits) writeControl(bits | kRenderBits);
}

SavedFloatMode::SavedFloatMode() : saved_(readControl()) {}

SavedFloatMode::~SavedFloatMode() {
  // The whole word goes back, on x86 including the exception flags raised meanwhile.
  if (readControl() != saved_) writeControl(saved_);
}

}  // namespace qelp
