#pragma once

namespace qelp {

// Main-thread receiver of the requests the render and MIDI threads make, in
// the order they made them. The window's AppDelegate implements it.
class PlayerDelegate {
 public:
  virtual ~PlayerDelegate() = default;
  virtual void updateValue(float v) = 0;  // meter redraw request
  virtual void resetMeter() = 0;
  virtual void resetPlayTitle() = 0;
  virtual void midiNoteOn() = 0;  // one task: playButtonPressed(nullptr), then setPlayTitle()
};

}  // namespace qelp
