// SPDX-License-Identifier: MIT
// Any bytes to Import, at the run's rate or the file's own, mixed or one
// channel: it refuses with a reason and an alert text, or loads finite
// samples at the rate it was asked for, never both.

#include <cmath>
#include <cstdlib>

#include "files/import_file.h"
#include "files/memory_bound.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelp;
  // A header may claim any length: the bound keeps the fuzzer's memory small.
  static const bool bounded = [] {
    setLoadMemoryBoundForTests(uint64_t{64} << 20);
    return true;
  }();
  (void)bounded;
  const std::string path = fuzz::writeInput("input", data, size);
  ImportRequest request;
  request.path = path;
  request.channel = static_cast<int>(size % 3);
  request.targetRate = size % 2 == 0 ? 48000.0 : 0.0;
  const ImportedSound sound = importSoundFile(request);
  if (sound.cancelled) std::abort();
  if (!sound.load.block) {
    if (sound.load.status != "KO" || sound.load.reason.empty() || sound.load.alert.empty()) {
      std::abort();
    }
    return 0;
  }
  if (sound.load.status != "OK" || !sound.load.reason.empty() || sound.summary.empty()) std::abort();
  if (request.targetRate > 0.0 && sound.load.rate != request.targetRate) std::abort();
  for (const float x : sound.load.block->samples()) {
    if (!std::isfinite(x)) std::abort();
  }
  return 0;
}
