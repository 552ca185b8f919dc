// SPDX-License-Identifier: MIT
#pragma once
// Loading a file into the sample buffer the way the open commands do it:
// route by extension, read, normalize, publish. Shared by the window's open
// commands and qelp-batch.
//
// A request by content (byContent) follows Import's rule instead: the
// container told by the first bytes, decoded by files/import_file.h, and raw
// floats only when no container claims them.
//
// The work comes in two halves so that the reading can leave the main thread:
// loadAndNormalize reads and normalizes a new block on any thread, touching
// nothing but the log; publishLoad, on the main thread, publishes it (or
// normalizes the buffer that stayed), raises the refusal's alert and logs
// the path and the count. openAndNormalize is the two in a row.

#include <optional>
#include <string>
#include <utility>

#include "core/app_state.h"
#include "core/work_control.h"
#include "files/file_load.h"

namespace qelp {

// True for the extensions that go to the audio file reader: exactly "caf",
// "CAF", "aif" or "AIF" (case-sensitive), taken after the last dot of the
// last path component.
bool isAudioFileName(const std::string& path);

struct OpenOutcome {
  std::string status;   // the raw reader's label (or "No text", "size_error",
                        // "error"), or the audio file reader's "OK" / "KO"
  bool loaded = false;  // true when a new buffer was published
  float maxval = 0.0f;  // the peak normalize found before scaling
  // The delegate's status line after a raw load: "Raw data file: <label>"
  // from the open command, the label itself from the classic one. Not set on
  // the audio file route, which leaves the status line as it was.
  std::optional<std::string> statusLine;
  std::string reason;   // why nothing was loaded (the reader's FileLoad::reason)
  std::string warning;  // what to know about a load that went through
  // A load by content that Import decoded: "song.flac: 24-bit FLAC, 2
  // channels mixed, 44100 → 48000 Hz, 3:12.4" (empty otherwise).
  std::string importSummary;
  // A raw load of a file whose first bytes are a container Import decodes:
  // "looks like a WAV file: File > Import decodes it" (empty otherwise).
  std::string note;
  bool cancelled = false;  // stopped by the request's control: nothing changed
};

// What a load needs from the run, copied on the main thread when the load
// starts, so that the reading never looks at AppState.
struct LoadRequest {
  std::string path;
  bool swapRaw = false;  // raw files: reverse the bytes of every sample
  bool norm = false;     // always scale (otherwise only a peak of 1.0 or more)
  bool rawOnly = false;  // the classic open command: every file is raw samples
  RunRate runRate = RunRate::Fixed;
  double R = 0.0;                              // app.R: the rate an audio file must have when Fixed
  AudioStreamBasicDescription streamFormat{};  // app.streamFormat
  // Import's rule (Import, `qelp FILE`, a drop, Open Recent, qelp-batch): any
  // container Import decodes, whatever the name, converted to R (or, with
  // RunRate::FromFile, kept at its own rate, which becomes the run's); raw
  // 32-bit floats only for content no container claims. Not with rawOnly.
  bool byContent = false;
  int channel = 0;  // by content: 0 mixes the channels, N (1-based) takes that one
  // By content: raw floats for content no container claims; false refuses it
  // (qelp-batch's -t TYPE naming a container).
  bool rawFallback = true;
  // Cancel for every route (between decoded blocks, and between the reads
  // of a stream); progress in input frames for a decode by content.
  WorkControl control;
};

// Main thread: the request for `path` with the run's rate and stream format.
LoadRequest loadRequest(const AppState& app, std::string path, bool swapRaw, bool norm,
                        bool rawOnly = false, RunRate runRate = RunRate::Fixed);

// Main thread: a request by content (Import's rule) for `path`.
LoadRequest contentLoadRequest(const AppState& app, std::string path, bool norm, int channel = 0,
                               RunRate runRate = RunRate::Fixed, WorkControl control = {});

// Main thread: File > Import's request, by content at the run's rate with
// no raw fallback: content no container claims is refused ("not an audio
// file that Import decodes").
LoadRequest importLoadRequest(const AppState& app, std::string path, bool norm, int channel = 0,
                              WorkControl control = {});

// What the reading half found, for publishLoad. Moves only.
struct PreparedLoad {
  std::string path;
  bool norm = false;
  FileLoad load;        // the block, already normalized; status, reason, alert, warning, rate
  float maxval = 0.0f;  // the peak before scaling, when a block was read
  std::optional<std::string> statusLine;  // as OpenOutcome::statusLine
  // The file's rate becomes the run's once the block is published.
  bool adoptsRate = false;
  std::string importSummary;  // as OpenOutcome::importSummary
  std::string note;           // as OpenOutcome::note
  bool cancelled = false;     // nothing read: publishLoad changes nothing
};

// Any thread: routes by name, reads, normalizes the new block and logs as the
// open command does up to the status line. Raises no alert and publishes
// nothing; a refusal leaves `load.block` empty and says why in `load.reason`
// (and `load.alert` when the user is to be alerted).
PreparedLoad loadAndNormalize(const LoadRequest& request);

// Main thread: finishes what loadAndNormalize found. A cancelled load
// changes nothing, raises nothing and normalizes nothing. A new block is published
// (and with RunRate::FromFile its rate becomes app.R and app.streamFormat's);
// when there is none, a refusal first raises PostError ("QELP: Error:",
// `load.alert`, the reason as informative text) and then normalize runs on
// the buffer published now, with the request's always-scale choice, scaling
// it into a new block if it must. Last the path and the sample count are
// logged.
OpenOutcome publishLoad(AppState& app, PreparedLoad prepared);

// The open command: a file named as an audio file goes to openSoundFile
// (unless rawOnly, the classic open command), anything else to openFile with
// the swap choice. Then normalize runs with the always-scale choice `norm`,
// on the new buffer or, when nothing was loaded, on the buffer that stayed.
// A refused audio file raises PostError through the alert presenter.
// loadAndNormalize then publishLoad, on the main thread.
//
// The new buffer is normalized before it is published; a buffer that stayed
// and needs scaling is scaled into a new block that replaces it. The render
// thread never sees samples change under it. (The classic open command passes
// norm = true, as it always scales.)
//
// With runRate FromFile an audio file may have any rate a run may have, and
// once it is loaded its rate becomes app.R (and app.streamFormat's); raw
// samples keep app.R. A raw file's warning is logged.
OpenOutcome openAndNormalize(AppState& app, const std::string& path, bool swapRaw, bool norm,
                             bool rawOnly = false, RunRate runRate = RunRate::Fixed);

}  // namespace qelp
