// SPDX-License-Identifier: MIT
#pragma once
// The MIDI input: the ALSA sequencer and JACK MIDI, each asked on its own.
// Each system gets one client named "qelp" with one input port, "MIDI_Input",
// and every source is connected to it: those present when it opens and
// those that appear later (alsa_midi_input.h, jack_midi_input.h). Messages
// reach midiMessage with the context of that system.

#include <cstdint>
#include <functional>
#include <memory>

#include "playback/midi_read_proc.h"

namespace qelp {

class AlsaMidiInput;
class JackMidiInput;

class MidiSystem {
 public:
  struct Result {
    int32_t status = 0;               // non-zero: a client or port was refused
    const char* operation = "";       // what was refused
    bool anySystem = false;           // ALSA or JACK answered
    long sources = 0;                 // connected at the start
    uint32_t ports = 0;
  };

  MidiSystem();
  ~MidiSystem();  // stops every input before the contexts may go
  MidiSystem(const MidiSystem&) = delete;
  MidiSystem& operator=(const MidiSystem&) = delete;

  // Main thread, once. newContext gives the context of one more system's
  // input; each is used by that system's thread only.
  Result open(const std::function<MidiReadContext*()>& newContext);

 private:
  std::unique_ptr<AlsaMidiInput> alsa_;
  std::unique_ptr<JackMidiInput> jack_;
};

}  // namespace qelp
