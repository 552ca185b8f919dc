#include "files/open_command.h"

#include "core/huge_pages.h"
#include "core/log.h"
#include "files/audio_file_reader.h"
#include "files/file_url.h"
#include "files/normalize_scaling.h"
#include "files/raw_reader.h"

namespace qelp {
namespace {

// normalize for the buffer that stayed: the peak is found on the published
// samples, and the scaled samples go into a new block, so the result is what
// normalizing in place would give.
float normalizePublished(AppState& app, bool alwaysScale) {
  const BufferView view = app.current();
  const std::span<const float> samples(view.fBuffer, static_cast<size_t>(view.fBuffersize));
  const float peak = findPeak(samples);
  const auto scaling = scalingFor(peak, alwaysScale);
  if (!scaling) return peak;
  auto scaled = SampleBlock::allocate(view.fBuffersize);
  if (!scaled) {
    logf("\nNot enough memory to normalize %ld samples\n", static_cast<long>(view.fBuffersize));
    return peak;
  }
  adviseHugePages(scaled->samples());
  applyScaling(samples, scaled->samples(), *scaling);
  app.buffer.replace(std::move(*scaled));
  return peak;
}

}  // namespace

bool isAudioFileName(const std::string& path) {
  const std::string_view extension = pathExtension(path);
  return extension == "caf" || extension == "CAF" || extension == "aif" || extension == "AIF";
}

OpenOutcome openAndNormalize(AppState& app, const std::string& path, bool swapRaw, bool norm,
                             bool rawOnly, RunRate runRate) {
  OpenOutcome outcome;
  FileLoad load;
  if (!rawOnly && isAudioFileName(path)) {
    logf("\nHere we have a Audio File, we need a special opening routine for that\n");
    load = readSoundFile(app, path, runRate);
    if (load.block && runRate == RunRate::FromFile) {
      app.R = load.rate;
      app.streamFormat = monoFloatStreamFormat(app.R);
    }
  } else {
    load = readRawFile(path.c_str(), swapRaw);
    outcome.statusLine =
        rawOnly ? std::string(load.status) : std::string("Raw data file: ") + load.status;
    logf("%s\n", outcome.statusLine->c_str());
  }
  outcome.status = load.status;
  outcome.reason = load.reason;
  outcome.warning = load.warning;

  if (load.block) {
    normalize(load.block->data(), load.block->size(), &outcome.maxval, norm);
    app.buffer.replace(std::move(*load.block));
    outcome.loaded = true;
  }
  logf("%s\n", path.c_str());
  logf("%ld floats\n", static_cast<long>(app.fBuffersize()));
  if (!outcome.loaded) outcome.maxval = normalizePublished(app, norm);
  return outcome;
}

}  // namespace qelp
