// SPDX-License-Identifier: MIT
// A Note On that a MIDI thread queues wakes the main thread: the descriptor
// the window watches turns readable, and the request is there to drain.

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
#include <thread>

#include "playback/midi_packet_list.h"
#include "playback/midi_read_proc.h"
#include "playback_harness.h"

namespace qelp {
namespace {

void sendFromAnotherThread(MidiReadContext* context, std::array<uint8_t, 3> message) {
  std::thread midi([&] {
    std::array<uint8_t, kPacketListHeaderBytes + kPacketHeaderBytes + 3> storage{};
    MidiPacketListWriter list(storage);
    list.add(0, {message.data(), message.size()});
    midiReadProc(list.data(), context, nullptr);
  });
  midi.join();
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(WakeUp, ANoteOnFromTheMidiThreadWakesTheMainThread) {
  testing::PlayerHarness h;
  h.load(std::vector<float>(4096, 0.25f));
  const int fd = h.playback->wakeFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd)) << "nothing queued yet";
  MidiReadContext* source = h.playback->addMidiSource();

  sendFromAnotherThread(source, {0x90, 0x3C, 0x64});
  // The main loop's wait: it returns because of the Note On, not a timer.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, -1), 1);
  testing::RecordingDelegate delegate(h.playback.get(), &h.app);
  h.playback->clearWake();
  h.playback->drainRequests(delegate);
  EXPECT_TRUE(delegate.saw("midiNoteOn"));
  EXPECT_TRUE(h.player().isPlaying.load()) << "the woken main thread started the player";
  EXPECT_FALSE(readable(fd)) << "cleared";
}

// Only a Note On wakes: the other messages and a Note On of velocity 0 wait
// for the timer with the meter requests.
TEST(WakeUp, OtherMessagesDoNotWake) {
  testing::PlayerHarness h;
  MidiReadContext* source = h.playback->addMidiSource();
  for (const auto& message : {std::array<uint8_t, 3>{0x80, 0x3C, 0x40},
                              std::array<uint8_t, 3>{0x90, 0x3C, 0x00},
                              std::array<uint8_t, 3>{0xB0, 0x07, 0x64}}) {
    sendFromAnotherThread(source, message);
    EXPECT_FALSE(readable(h.playback->wakeFd())) << std::hex << int{message[0]};
  }
}

TEST(WakeUp, NotificationsBeforeOneClearAreOneWakeUp) {
  WakeSignal wake;
  ASSERT_GE(wake.fd(), 0);
  wake.notify();
  wake.notify();
  EXPECT_TRUE(readable(wake.fd()));
  wake.clear();
  EXPECT_FALSE(readable(wake.fd()));
}

}  // namespace
}  // namespace qelp
