// SPDX-License-Identifier: MIT
#pragma once
// The MIDI read callback: turns each accepted Note On into a request for the
// main thread. The ALSA and JACK inputs hand each message over as it comes
// (midiMessage); midiReadProc reads the same messages out of a packet list.

#include <atomic>
#include <cstdint>
#include <span>

#include "playback/render_requests.h"
#include "playback/wake_signal.h"

namespace qelp {

// What one MIDI source's callback needs: the channel filter it reads and the
// queue its requests go into. The queue has one producer: the thread of that
// source.
struct MidiReadContext {
  MidiReadContext(const std::atomic<bool>& omniFlag, const std::atomic<uint8_t>& acceptedChannel,
                  const WakeSignal* wakeSignal = nullptr)
      : omni(omniFlag), channel(acceptedChannel), wake(wakeSignal) {}

  const std::atomic<bool>& omni;
  const std::atomic<uint8_t>& channel;
  const WakeSignal* wake;  // notified after each kNoteOn; may be null
  MidiRequestQueue queue;
};

// One message's bytes, the status byte first; only the first message counts
// when there are more. An empty one and system messages are skipped; any
// other posts its kMessageLine, and a Note On with a velocity other than 0 on
// an accepted channel posts kNoteOnLine and kNoteOn and wakes the main thread.
void midiMessage(MidiReadContext& context, std::span<const uint8_t> bytes);

// packetList is a list in the layout of midi_packet_list.h; each packet's
// data goes to midiMessage. readProcRefCon is the source's MidiReadContext;
// srcConnRefCon is not consulted.
void midiReadProc(const uint8_t* packetList, void* readProcRefCon, void* srcConnRefCon);

}  // namespace qelp
