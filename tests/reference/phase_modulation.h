// SPDX-License-Identifier: MIT
#pragma once
// Reference phase modulation with the segment envelope, in the order and
// precision the algorithm states; an all-zero envelope is not guarded.

#include <vector>

namespace qelp::reference {

void pmBuffer(std::vector<float>& fBuffer, double R, float carrier, float index, float envRate);

}  // namespace qelp::reference
