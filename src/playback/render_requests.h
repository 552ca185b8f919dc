// SPDX-License-Identifier: MIT
#pragma once
// What the render and MIDI threads ask the main thread to do, in the order
// they asked. Both travel as small plain values through lock-free queues.

#include <cstdint>

#include "core/spsc_queue.h"

namespace qelp {

struct RenderRequest {
  enum Kind : uint8_t {
    kUpdateValue,  // meter refresh with `value`
    kResetMeter,
    kResetPlayTitle,
    kCantAccessBuffer,  // diagnostic line
    kIdleCycle,         // diagnostic line with `count`
  };
  Kind kind;
  float value;
  int32_t count;
};

struct MidiRequest {
  enum Kind : uint8_t {
    kMessageLine,  // diagnostic line with channel and type
    kNoteOnLine,   // diagnostic line
    kNoteOn,       // the press of the play button, then the playing title
  };
  Kind kind;
  uint8_t channel;
  uint8_t type;
};

// A render call posts at most a handful of requests; this holds several
// seconds of them at the smallest device buffers.
using RenderRequestQueue = SpscQueue<RenderRequest, 4096>;
using MidiRequestQueue = SpscQueue<MidiRequest, 512>;

}  // namespace qelp
