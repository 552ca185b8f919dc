// SPDX-License-Identifier: MIT
// Any bytes as a CAF or AIFF file: the reader either refuses (buffer kept,
// one alert) or loads finite samples, never more than the file could hold.

#include <cmath>
#include <cstdlib>

#include "core/alerts.h"
#include "files/audio_file_reader.h"
#include "fuzz_input_file.h"

namespace {

class SilentAlerts : public qelp::AlertPresenter {
 public:
  void showAlert(qelp::AlertStyle, std::string_view, std::string_view message,
                 std::string_view) override {
    ++count;
    if (message.size() > 511) std::abort();
  }
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qelp;
  static SilentAlerts alerts;
  setAlertPresenter(&alerts);
  alerts.count = 0;
  const std::string path =
      fuzz::writeInput(size % 2 == 0 ? "input file.caf" : "input.aif", data, size);

  AppState app;
  app.R = 48000.0;
  app.streamFormat = monoFloatStreamFormat(app.R);
  const uint64_t generation = app.buffer.generation();
  const std::string status = openSoundFile(app, path);
  const BufferView view = app.current();
  if (status == "KO") {
    if (alerts.count != 1 || app.buffer.generation() != generation) std::abort();
    return 0;
  }
  if (status != "OK" || alerts.count != 0) std::abort();
  if (static_cast<uint64_t>(view.fBuffersize) > size / 4) std::abort();
  for (int64_t i = 0; i < view.fBuffersize; ++i) {
    if (!std::isfinite(view.fBuffer[i])) std::abort();
  }
  return 0;
}
