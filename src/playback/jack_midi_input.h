// SPDX-License-Identifier: MIT
#pragma once
// MIDI input from a JACK server: one client ("qelp"; JACK names it "qelp-01"
// when the audio output holds "qelp" already) with one input port,
// "MIDI_Input", to which every MIDI output of the other clients is
// connected: those present when it opens, and each one registered later.
// One that goes away takes its connection with it; nothing else happens.
// Hardware ports (JACK's physical ones: PipeWire's Midi-Bridge, a2jmidid,
// jackd's system:midi_capture) are ALSA sequencer ports seen once more; they
// are left out while the sequencer is read directly, or every Note On of a
// keyboard would come twice.
//
// The events arrive in the client's process callback, on JACK's real-time
// thread, and reach midiMessage there as they are. The connections are made by a thread of this class, since JACK
// forbids them inside its notification callbacks.

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "playback/midi_read_proc.h"

namespace qelp {

class JackMidiInput {
 public:
  enum class Opened { kNoServer, kPortRefused, kOpen };

  JackMidiInput() = default;
  ~JackMidiInput();  // no callback runs once it returns
  JackMidiInput(const JackMidiInput&) = delete;
  JackMidiInput& operator=(const JackMidiInput&) = delete;

  // Main thread, once. `context` receives the messages; it outlives this.
  Opened open(const char* clientName, const char* portName, MidiReadContext* context,
              bool hardwareToo);
  // The sources connected when it opened.
  long sourcesAtOpen() const { return sourcesAtOpen_; }
  // The client's name as JACK gave it.
  std::string clientName() const;
  // Connects every MIDI output not connected yet; the number connected now.
  long connectAll();

 private:
  static int process(jack_nframes_t frames, void* self);
  static void portRegistered(jack_port_id_t port, int registered, void* self);
  static void serverGone(void* self);
  void connectLoop();

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  MidiReadContext* context_ = nullptr;
  long sourcesAtOpen_ = 0;
  bool hardwareToo_ = true;
  std::atomic<bool> serverGone_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool newPorts_ = false;
  bool quit_ = false;
  std::thread connector_;
};

}  // namespace qelp
