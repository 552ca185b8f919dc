// SPDX-License-Identifier: MIT
#include "playback/midi_read_proc.h"

#include <cstring>

#include "playback/midi_packet_list.h"

namespace qelp {

void midiMessage(MidiReadContext& ctx, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint8_t status = bytes[0];
  const uint8_t c = status & 0x0F;
  const uint8_t t = status >> 4;
  if (t == 15) return;  // system message
  ctx.queue.push(MidiRequest{MidiRequest::kMessageLine, c, t});
  const bool channelAccepted =
      ctx.omni.load(std::memory_order_relaxed) || c == ctx.channel.load(std::memory_order_relaxed);
  if (channelAccepted && t == 9 && bytes.size() >= 3 && (bytes[2] & 0x7F) != 0) {
    ctx.queue.push(MidiRequest{MidiRequest::kNoteOnLine, c, t});
    ctx.queue.push(MidiRequest{MidiRequest::kNoteOn, c, t});
    // After the push, so that the woken main thread finds the request.
    if (ctx.wake != nullptr) ctx.wake->notify();
  }
}

void midiReadProc(const uint8_t* packetList, void* readProcRefCon, void* /*srcConnRefCon*/) {
  auto& ctx = *static_cast<MidiReadContext*>(readProcRefCon);
  uint32_t count = 0;
  std::memcpy(&count, packetList, sizeof count);
  const uint8_t* packet = packetList + kPacketListHeaderBytes;
  // The index is compared as a signed 32-bit number against the count.
  for (int32_t i = 0; static_cast<int64_t>(i) < static_cast<int64_t>(count); ++i) {
    uint16_t length = 0;
    std::memcpy(&length, packet + 8, sizeof length);
    const uint8_t* data = packet + kPacketHeaderBytes;
    packet = data + length;
    midiMessage(ctx, {data, length});
  }
}

}  // namespace qelp
