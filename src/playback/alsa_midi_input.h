// SPDX-License-Identifier: MIT
#pragma once
// MIDI input from the ALSA sequencer: one client, "qelp", with one port,
// "MIDI_Input", to which every readable port of the other clients is
// connected: those present when it opens, and each one the sequencer
// announces later (a keyboard plugged in, a program started). One that goes
// away takes its connection with it; nothing else happens.
//
// A thread of this class waits for the sequencer's events and hands each
// MIDI message to midiMessage.

#include <alsa/asoundlib.h>

#include <thread>

#include "playback/midi_read_proc.h"

namespace qelp {

class AlsaMidiInput {
 public:
  enum class Opened { kNoSequencer, kClientRefused, kPortRefused, kOpen };

  AlsaMidiInput() = default;
  ~AlsaMidiInput();  // the thread has ended once it returns
  AlsaMidiInput(const AlsaMidiInput&) = delete;
  AlsaMidiInput& operator=(const AlsaMidiInput&) = delete;

  // Main thread, once. `context` receives the messages; it outlives this.
  Opened open(const char* clientName, const char* portName, MidiReadContext* context);
  long sourcesAtOpen() const { return sourcesAtOpen_; }

 private:
  bool connectFrom(int client, int port);
  void run();
  void handle(const snd_seq_event_t& event);

  snd_seq_t* seq_ = nullptr;
  snd_midi_event_t* decoder_ = nullptr;
  int client_ = -1;
  int port_ = -1;
  int quitFd_ = -1;  // an eventfd: readable when the thread must end
  MidiReadContext* context_ = nullptr;
  long sourcesAtOpen_ = 0;
  std::thread thread_;
};

}  // namespace qelp
