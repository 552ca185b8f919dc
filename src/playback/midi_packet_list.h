// SPDX-License-Identifier: MIT
#pragma once
// The packet-list byte layout incoming MIDI is handed on in: a 32-bit packet
// count, then per packet a 64-bit time stamp, a 16-bit length and that many
// data bytes, each packet right after the previous one, in host byte order
// and without alignment.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qelp {

constexpr size_t kPacketListHeaderBytes = 4;
constexpr size_t kPacketHeaderBytes = 8 + 2;

// Builds a packet list in storage the caller owns; allocates nothing.
class MidiPacketListWriter {
 public:
  explicit MidiPacketListWriter(std::span<uint8_t> storage) : storage_(storage) {
    if (storage_.size() >= kPacketListHeaderBytes) {
      const uint32_t zero = 0;
      std::memcpy(storage_.data(), &zero, sizeof zero);
      used_ = kPacketListHeaderBytes;
    }
  }

  // Appends one packet. Data that does not fit is cut to what does; returns
  // false when not even the packet's header fits (nothing is added then).
  bool add(uint64_t timeStamp, std::span<const uint8_t> data) {
    if (used_ == 0 || storage_.size() - used_ < kPacketHeaderBytes) return false;
    const size_t room = storage_.size() - used_ - kPacketHeaderBytes;
    const auto length = static_cast<uint16_t>(std::min<size_t>({data.size(), room, 0xFFFF}));
    uint8_t* p = storage_.data() + used_;
    std::memcpy(p, &timeStamp, 8);
    std::memcpy(p + 8, &length, 2);
    if (length != 0) std::memcpy(p + kPacketHeaderBytes, data.data(), length);
    used_ += kPacketHeaderBytes + length;
    ++count_;
    std::memcpy(storage_.data(), &count_, sizeof count_);
    return true;
  }

  const uint8_t* data() const { return storage_.data(); }
  size_t size() const { return used_; }
  uint32_t packetCount() const { return count_; }

 private:
  std::span<uint8_t> storage_;
  size_t used_ = 0;
  uint32_t count_ = 0;
};

}  // namespace qelp
