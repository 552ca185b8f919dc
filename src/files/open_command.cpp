// SPDX-License-Identifier: MIT
#include "files/open_command.h"

#include "core/alerts.h"
#include "core/huge_pages.h"
#include "core/log.h"
#include "files/audio_file_reader.h"
#include "files/container_sniff.h"
#include "files/file_url.h"
#include "files/import_file.h"
#include "files/input_source.h"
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

// "looks like a WAV file: File > Import decodes it".
std::string importNote(SniffedContainer kind) {
  const std::string name = containerName(kind);
  // Said letter by letter or as a word starting with a vowel: "an AIFF", "an MP3".
  const bool an = name[0] == 'A' || name[0] == 'M' || name[0] == 'O' || name[0] == 'R';
  return std::string("looks like ") + (an ? "an " : "a ") + name +
         " file: File > Import decodes it";
}

std::optional<SniffedContainer> sniffInput(const InputSource& input) {
  std::vector<uint8_t> head(4096);
  head.resize(input.readAt(0, head.data(), head.size()));
  return sniffContainer(head);
}

// The raw reader on an input opened here, so that its first bytes can be
// sniffed for the note without a second open (a FIFO is read once).
FileLoad readRawWithNote(const LoadRequest& request, std::string& note, bool& cancelled) {
  InputOpen opened = openInput(request.path, request.control.cancel);
  if (opened.cancelled) {
    cancelled = true;
    return FileLoad::refused("error", opened.error);
  }
  if (!opened.input) return refusedRawFile(std::move(opened.error));
  if (const auto kind = sniffInput(*opened.input)) note = importNote(*kind);
  return readRawInput(*opened.input, request.path.c_str(), request.swapRaw);
}

// Raw samples are one channel: a later one asked for is refused.
FileLoad rawChannelRefusal(const LoadRequest& request) {
  return FileLoad::refused("KO",
                           "channel " + std::to_string(request.channel) +
                               " was asked for: raw samples have 1 channel",
                           refusalMessage(request.path));
}

// Import's rule: decoded when a container claims the first bytes, raw floats
// otherwise.
void loadByContent(const LoadRequest& request, PreparedLoad& prepared) {
  InputOpen opened = openInput(request.path, request.control.cancel);
  if (opened.cancelled) {
    prepared.cancelled = true;
    prepared.load = FileLoad::refused("KO", opened.error);
    return;
  }
  if (!opened.input) {
    // Not read at all ("error", as the raw reader says it), yet alerted: the
    // user named a file to open.
    prepared.load = FileLoad::refused("error", opened.error, refusalMessage(request.path));
    return;
  }
  if (!sniffInput(*opened.input) && request.rawFallback) {
    if (request.channel > 1) {
      prepared.load = rawChannelRefusal(request);
      return;
    }
    prepared.load = readRawInput(*opened.input, request.path.c_str(), request.swapRaw);
    prepared.statusLine =
        std::string(lastPathComponent(request.path)) + ": read as raw 32-bit floats";
    logf("%s\n", prepared.statusLine->c_str());
    return;
  }
  ImportRequest import;
  import.path = request.path;
  import.channel = request.channel;
  import.targetRate = request.runRate == RunRate::FromFile ? 0.0 : request.R;
  import.control = request.control;
  ImportedSound sound = importSoundInput(import, *opened.input);
  prepared.cancelled = sound.cancelled;
  prepared.importSummary = std::move(sound.summary);
  prepared.load = std::move(sound.load);
  prepared.adoptsRate = prepared.load.block && request.runRate == RunRate::FromFile;
}

}  // namespace

LoadRequest contentLoadRequest(const AppState& app, std::string path, bool norm, int channel,
                               RunRate runRate, WorkControl control) {
  LoadRequest request = loadRequest(app, std::move(path), false, norm, false, runRate);
  request.byContent = true;
  request.channel = channel;
  request.control = control;
  return request;
}

LoadRequest importLoadRequest(const AppState& app, std::string path, bool norm, int channel,
                              WorkControl control) {
  LoadRequest request =
      contentLoadRequest(app, std::move(path), norm, channel, RunRate::Fixed, control);
  request.rawFallback = false;
  return request;
}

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
  if (request.byContent && !request.rawOnly) {
    loadByContent(request, prepared);
  } else if (!request.rawOnly && isAudioFileName(request.path)) {
    logf("\nHere we have a Audio File, we need a special opening routine for that\n");
    prepared.load = readSoundFile(request.path, request.R, request.streamFormat, request.runRate,
                                  request.control.cancel);
    prepared.cancelled = !prepared.load.block && request.control.cancelled();
    prepared.adoptsRate = prepared.load.block && request.runRate == RunRate::FromFile;
  } else if (request.channel > 1) {
    prepared.load = rawChannelRefusal(request);
  } else {
    prepared.load = readRawWithNote(request, prepared.note, prepared.cancelled);
    if (prepared.cancelled) return prepared;
    prepared.statusLine = request.rawOnly ? prepared.load.status
                                          : std::string("Raw data file: ") + prepared.load.status;
    logf("%s\n", prepared.statusLine->c_str());
    if (!prepared.note.empty()) logf("%s\n", prepared.note.c_str());
  }
  if (prepared.cancelled) {
    prepared.load.block.reset();
    prepared.statusLine.reset();
    return prepared;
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
  outcome.importSummary = std::move(prepared.importSummary);
  outcome.note = std::move(prepared.note);
  if (prepared.cancelled) {
    outcome.cancelled = true;
    logf("%s: cancelled\n", prepared.path.c_str());
    return outcome;
  }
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
