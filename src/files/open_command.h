#pragma once
// Loading a file into the sample buffer the way the open commands do it:
// route by extension, read, normalize, publish. Shared by the window's open
// commands and qelp-batch.

#include <optional>
#include <string>

#include "core/app_state.h"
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
};

// The open command: a file named as an audio file goes to openSoundFile
// (unless rawOnly, the classic open command), anything else to openFile with
// the swap choice. Then normalize runs with the always-scale choice `norm`,
// on the new buffer or, when nothing was loaded, on the buffer that stayed.
// A refused audio file raises PostError through the alert presenter.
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
