// SPDX-License-Identifier: MIT
#pragma once
// The MIDI read callback: parses a packet list and turns each accepted Note On
// into a request for the main thread.

#include <atomic>
#include <cstdint>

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

// packetList is a list in the layout of midi_packet_list.h, built by this
// program. readProcRefCon is the source's MidiReadContext; srcConnRefCon is
// not consulted. Only the first message of each packet counts; system
// messages are skipped; a Note On with a velocity other than 0 on an accepted
// channel posts one kNoteOn request and wakes the main thread.
void midiReadProc(const uint8_t* packetList, void* readProcRefCon, void* srcConnRefCon);

}  // namespace qelp
