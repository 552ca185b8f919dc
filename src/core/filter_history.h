// SPDX-License-Identifier: MIT
#pragma once
// The saved input history of a 513-tap filter, kept in the app state for a
// filter that lives above core (the sideband's Hilbert transformer,
// dsp/hilbert.h, which says what the entries mean). Core only stores it: a
// plain array, so that core needs nothing from dsp.

#include <array>

namespace qelp {

using FilterHistory513 = std::array<double, 513>;

}  // namespace qelp
