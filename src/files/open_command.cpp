#include "files/open_command.h"

#include "core/alerts.h"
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

LoadRequest loadRequest(const AppState& app, std::string path, bool swapRaw, bool norm,
                        bool rawOnly, RunRate runRate) {
  LoadRequest request;
  request.path = std::move(path);
  request.swapRaw = swapRaw;
  request.norm = norm;
  request.rawOnly = rawOnly;
  request.runRate = runRate;
  request.R = app.R;
  request.streamFormat = app.streamFormat;
  return request;
}

PreparedLoad loadAndNormalize(const LoadRequest& request) {
  PreparedLoad prepared;
  prepared.path = request.path;
  prepared.norm = request.norm;
  if (!request.rawOnly && isAudioFileName(request.path)) {
    logf("\nHere we have a Audio File, we need a special opening routine for that\n");
    prepared.load = readSoundFile(request.path, request.R, request.streamFormat, request.runRate);
    prepared.adoptsRate = prepared.load.block && request.runRate == RunRate::FromFile;
  } else {
    prepared.load = readRawFile(request.path.c_str(), request.swapRaw);
    prepared.statusLine = request.rawOnly ? prepared.load.status
                                          : std::string("Raw data file: ") + prepared.load.status;
    logf("%s\n", prepared.statusLine->c_str());
  }
  if (prepared.load.block) {
    SampleBlock& block = *prepared.load.block;
    normalize(block.data(), block.size(), &prepared.maxval, request.norm);
  }
  return prepared;
}

OpenOutcome publishLoad(AppState& app, PreparedLoad prepared) {
  OpenOutcome outcome;
  FileLoad& load = prepared.load;
  outcome.status = load.status;
  outcome.reason = load.reason;
  outcome.warning = load.warning;
  outcome.statusLine = std::move(prepared.statusLine);
  if (load.block) {
    if (prepared.adoptsRate) {
      app.R = load.rate;
      app.streamFormat = monoFloatStreamFormat(app.R);
    }
    app.buffer.replace(std::move(*load.block));
    outcome.loaded = true;
    outcome.maxval = prepared.maxval;
  } else {
    // The alert may run the event loop: it comes before normalize can
    // replace the block that the window still paints from.
    if (!load.alert.empty()) PostError(load.alert, load.reason);
    // Whatever is published now, after the file was read, is what stays.
    outcome.maxval = normalizePublished(app, prepared.norm);
  }
  logf("%s\n", prepared.path.c_str());
  logf("%ld floats\n", static_cast<long>(app.fBuffersize()));
  return outcome;
}

OpenOutcome openAndNormalize(AppState& app, const std::string& path, bool swapRaw, bool norm,
                             bool rawOnly, RunRate runRate) {
  return publishLoad(app,
                     loadAndNormalize(loadRequest(app, path, swapRaw, norm, rawOnly, runRate)));
}

}  // namespace qelp
