// SPDX-License-Identifier: MIT
#pragma once
// The transformer's FIR over many outputs, vectorised with Highway and
// dispatched to the best instruction set the processor runs.

#include <cstdint>

namespace qelp {

// out[n] = Σ coefficients[i] · scaled[n + i] over the taps i = 0 .. 512 in
// ascending order, each product rounded, then each sum (no fused multiply-add).
// With allFinite only the odd taps are summed: the even ones are 0, and adding
// 0·v (v finite) to a sum that starts at +0 changes no bit.
void firRun(const double* coefficients, const double* scaled, int64_t count, double* out,
            bool allFinite);

}  // namespace qelp
