#pragma once
// The MIDI input through RtMidi: the ALSA sequencer and JACK MIDI, each asked
// on its own (a default RtMidiIn gives up when ALSA is missing even if JACK
// runs). Every source present when it opens gets its own input, named client
// "MIDI_Client", port "MIDI_Input", whose messages reach midiReadProc as
// one-packet lists with that source's context.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "playback/midi_read_proc.h"

class RtMidiIn;

namespace qelp {

class MidiSystem {
 public:
  struct Result {
    int32_t status = 0;               // non-zero: a client or port was refused
    const char* operation = "";       // what was refused
    bool anySystem = false;           // ALSA or JACK answered
    long sources = 0;
    uint32_t clients = 0;
    uint32_t ports = 0;
  };

  MidiSystem();
  ~MidiSystem();  // closes every input before the contexts may go
  MidiSystem(const MidiSystem&) = delete;
  MidiSystem& operator=(const MidiSystem&) = delete;

  // Main thread, once. newContext gives the context for one more source.
  Result open(const std::function<MidiReadContext*()>& newContext);

 private:
  std::vector<std::unique_ptr<RtMidiIn>> clients_;
  std::vector<std::unique_ptr<RtMidiIn>> inputs_;
};

}  // namespace qelp
