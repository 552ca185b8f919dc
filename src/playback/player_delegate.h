// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qelp {

// What the player has to say about the audio output.
struct OutputNotice {
  enum Kind {
    kSilent,  // no output device: playback is silent
    kLost,    // the output went away (during a playback, or while idle)
    kFound,   // an output is open again after a loss or silence
  };
  Kind kind;
  std::string text;
};

// Main-thread receiver of the requests the render and MIDI threads make, in
// the order they made them. The window's AppDelegate implements it.
class PlayerDelegate {
 public:
  virtual ~PlayerDelegate() = default;
  virtual void updateValue(float v) = 0;  // meter redraw request
  virtual void resetMeter() = 0;
  virtual void resetPlayTitle() = 0;
  virtual void midiNoteOn() = 0;  // one task: playButtonPressed(nullptr), then setPlayTitle()
  // The output was lost, found again, or plays silently: the user is told.
  virtual void outputNotice(const OutputNotice& notice) { (void)notice; }
};

}  // namespace qelp
