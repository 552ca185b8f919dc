// SPDX-License-Identifier: MIT
#pragma once
// Reference amplitude and single-sideband modulation, with the Hilbert
// transformer as a direct-form FIR that shifts its history every sample.

#include <array>
#include <cstdint>
#include <vector>

namespace qelp::reference {

using HilbertHistory = std::array<double, 513>;

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double HILBERT_GAIN = 1.570483967;

// The four tables, computed from the window rule and rounded to ten decimals.
const std::array<double, 513>& hilbert_xcoeffs();
const std::array<float, 513>& hilbert_xcoeffs48();
const std::array<float, 513>& hilbert_xcoeffs88();
const std::array<float, 513>& hilbert_xcoeffs96();

// Which table applies at a rate without one of its own: none (the output is
// 0), or the double table.
enum class OtherRates { noTable, doubleTable };

double hilbertTransform(double x, HilbertHistory& hilbert_xv, double R,
                        OtherRates otherRates = OtherRates::noTable);

void amBuffer(std::vector<float>& fBuffer, double R, float carrier, float index);

void ssbmBuffer(std::vector<float>& fBuffer, double R, HilbertHistory& hilbert_xv, bool upper,
                float carrier, float index, OtherRates otherRates = OtherRates::noTable);

}  // namespace qelp::reference
