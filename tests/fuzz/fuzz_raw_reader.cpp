// SPDX-License-Identifier: MIT
// Any bytes as a raw sample file: the load must give exactly size / 4
// samples, all finite, and normalize must leave them within full scale.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files/raw_reader.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelp;
  const bool swap = size % 2 == 1;
  const bool alwaysScale = size % 3 == 0;
  const std::string path = fuzz::writeInput("input.raw", data, size);

  AppState app;
  const char* status = openFile(app, path.c_str(), swap);
  if (status == nullptr) std::abort();
  const BufferView view = app.current();
  if (view.fBuffersize != static_cast<int64_t>(size / 4)) std::abort();

  std::vector<float> samples(view.fBuffer, view.fBuffer + view.fBuffersize);
  for (const float x : samples) {
    if (!std::isfinite(x)) std::abort();
  }
  float peak = -1.0f;
  normalize(samples.data(), static_cast<int64_t>(samples.size()), &peak, alwaysScale);
  if (peak < 0.0f) std::abort();
  for (const float x : samples) {
    if (!(std::fabs(x) <= std::max(peak, 1.0f))) std::abort();
  }
  return 0;
}
