// SPDX-License-Identifier: MIT
// The MIDI read callback on packet lists built byte by byte.

#include "playback/midi_read_proc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "playback/midi_packet_list.h"
#include "playback_harness.h"

namespace qelp::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// A packet list with one packet per entry.
Bytes packetList(std::initializer_list<Bytes> packets) {
  // The storage only has to be large enough for the lists in these tests; a packet without room
  // fails the expectation below. The final resize cuts the unused tail, so the vector's size is
  // the length of the list. Stamps count up from 1000.
  Bytes storage(1024);
  MidiPacketListWriter list(storage);
  uint64_t stamp = 1000;
  for (const Bytes& p : packets) EXPECT_TRUE(list.add(stamp++, p));
  storage.resize(list.size());
  return storage;
}

// A player with one MIDI source attached. Omni is on, so a Note On is accepted on whatever channel
// it carries, unless a test turns omni off.
struct MidiHarness : PlayerHarness {
  MidiHarness() {
    app.omni = true;
    source = playback->addMidiSource();
  }
  // Delivers the list as the MIDI thread would, then runs the tasks.
  RecordingDelegate deliver(const Bytes& list) {
    // Only a pointer is passed, so the callback has to find the end from the packet count and
    // lengths in the list itself. The presses it causes show up only in what drain() returns.
    midiReadProc(list.data(), source, nullptr);
    return drain();
  }
  int presses(const RecordingDelegate& d) const {
    // The delegate records calls by name, and other names may be among them, so the presses are
    // counted rather than taken from the size of the list.
    int n = 0;
    for (const auto& c : d.calls) n += c == "midiNoteOn";
    return n;
  }
  MidiReadContext* source = nullptr;
};

TEST(MidiPacketList, LayoutIsCountThenStampLengthAndDataWithoutPadding) {
  const Bytes list = packetList({{0x91, 0x3C}, {0xF8}});
  // Four bytes of count, then 10 bytes of stamp and length before each packet's data: 4 + 12 + 11
  // = 27 bytes.
  ASSERT_EQ(list.size(), 4u + (10 + 2) + (10 + 1));
  uint32_t count;
  // The fields are copied out with memcpy because, without padding, they need not be aligned for
  // their type.
  std::memcpy(&count, list.data(), 4);
  EXPECT_EQ(count, 2u);
  uint64_t stamp;
  std::memcpy(&stamp, list.data() + 4, 8);
  EXPECT_EQ(stamp, 1000u);
  uint16_t length;
  std::memcpy(&length, list.data() + 12, 2);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(list[14], 0x91);
  // The second packet starts at 16, right after the two data bytes at 14 and 15. Its length
  // follows the 8-byte stamp at 24, and its data is at 26.
  std::memcpy(&length, list.data() + 16 + 8, 2);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(list[26], 0xF8);
}

TEST(MidiPacketList, DataThatDoesNotFitIsCut) {
  // Room for the count, one packet header and two data bytes. The three-byte message is cut to two
  // and add() still returns true; the next packet has no room even for its header, so it is
  // refused and the count stays 1.
  std::array<uint8_t, 4 + 10 + 2> storage{};
  MidiPacketListWriter list(storage);
  EXPECT_TRUE(list.add(0, Bytes{0x90, 0x3C, 0x64}));
  EXPECT_EQ(list.size(), storage.size());
  EXPECT_FALSE(list.add(0, Bytes{0x90}));
  EXPECT_EQ(list.packetCount(), 1u);
}

TEST(MidiReadProc, NoteOnBecomesOnePressWithItsLines) {
  MidiHarness h;
  const RecordingDelegate d = h.deliver(packetList({{0x91, 0x3C, 0x64}}));
  EXPECT_EQ(h.presses(d), 1);
  // The status byte is split into halves: 0x91 gives message 9 on channel 1, both printed in
  // hexadecimal.
  EXPECT_EQ(h.takeLog(), "Channel: 1, Message: 9\nNOTE ON\n");
}

TEST(MidiReadProc, MessagesThatAreNotAcceptedNoteOnsPrintAtMostTheirLine) {
  struct Case {
    const char* what;
    Bytes packet;
    const char* log;
  };
  // Velocity counts by its low seven bits, so 0x80 is 0 and no press. A first byte below 0x80 is
  // split and printed like a status byte, while one from 0xF0 up, like an empty packet, prints
  // nothing.
  const Case cases[] = {
      {"velocity 0", {0x90, 0x3C, 0x00}, "Channel: 0, Message: 9\n"},
      {"velocity 0 in the low seven bits", {0x90, 0x3C, 0x80}, "Channel: 0, Message: 9\n"},
      {"note off", {0x8F, 0x3C, 0x40}, "Channel: f, Message: 8\n"},
      {"control change", {0xB2, 0x07, 0x64}, "Channel: 2, Message: b\n"},
      {"note on cut short", {0x93, 0x3C}, "Channel: 3, Message: 9\n"},
      {"data byte first", {0x3C, 0x64, 0x40}, "Channel: c, Message: 3\n"},
      {"timing clock", {0xF8}, ""},
      {"active sensing", {0xFE}, ""},
      {"system exclusive", {0xF0, 0x7E, 0xF7}, ""},
      {"no data", {}, ""},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps the log and the player state of one case out of the
    // next.
    MidiHarness h;
    const RecordingDelegate d = h.deliver(packetList({c.packet}));
    EXPECT_EQ(h.presses(d), 0) << c.what;
    EXPECT_EQ(h.takeLog(), c.log) << c.what;
  }
}

TEST(MidiReadProc, OnlyTheFirstMessageOfAPacketCounts) {
  MidiHarness h;
  const RecordingDelegate d = h.deliver(packetList({{0x90, 0x3C, 0x64, 0x90, 0x3E, 0x64}}));
  EXPECT_EQ(h.presses(d), 1);
  // A packet that starts with a clock skips the Note On behind it.
  MidiHarness g;
  EXPECT_EQ(g.presses(g.deliver(packetList({{0xF8, 0x90, 0x3C, 0x64}}))), 0);
}

TEST(MidiReadProc, EveryPacketOfAListIsReadPastEmptyAndSystemOnes) {
  MidiHarness h;
  // The two accepted notes carry velocities 1 and 0x7F, the ends of the range that counts as a
  // press. The packets around them must be stepped over by their own length, which is zero for the
  // first.
  const RecordingDelegate d =
      h.deliver(packetList({{}, {0xF8}, {0x95, 0x40, 0x01}, {0xFE}, {0x9A, 0x41, 0x7F}}));
  EXPECT_EQ(h.presses(d), 2);
  EXPECT_EQ(h.takeLog(), "Channel: 5, Message: 9\nNOTE ON\nChannel: a, Message: 9\nNOTE ON\n");
}

TEST(MidiReadProc, ThreePacketsAreThreePressesInOrderStartThenTwoStops) {
  MidiHarness h;
  // No render call is made in this test, so the requested fade-out is never carried out and
  // isPlaying remains true at the end.
  h.load(std::vector<float>(4096, 0.5f));
  const RecordingDelegate d =
      h.deliver(packetList({{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0x90, 0x40, 0x64}}));
  EXPECT_EQ(h.presses(d), 3);
  EXPECT_EQ(h.unit->starts(), 1);
  EXPECT_EQ(h.player().playState.load(), 3);  // started, then the fade-out requested twice
  EXPECT_TRUE(h.player().isPlaying.load());
}

TEST(MidiReadProc, WithOmniOffOnlyTheAcceptedChannelPresses) {
  MidiHarness h;
  h.app.omni = false;
  h.app.channel = 4;
  const RecordingDelegate d =
      h.deliver(packetList({{0x90, 0x3C, 0x64}, {0x94, 0x3C, 0x64}, {0x9F, 0x3C, 0x64}}));
  EXPECT_EQ(h.presses(d), 1);
  // The channel is compared as the raw low half of the status byte, so 4 matches 0x94. Refused
  // channels still print their line, but no NOTE ON.
  EXPECT_EQ(h.takeLog(),
            "Channel: 0, Message: 9\nChannel: 4, Message: 9\nNOTE ON\nChannel: f, Message: 9\n");
}

TEST(MidiReadProc, RenderRequestsRunBeforeTheMidiTasks) {
  MidiHarness h;
  h.load(std::vector<float>(3 * 8, 0.5f));
  h.playback->qelplay0();
  for (int i = 0; i < 3; ++i) h.call(8);  // ends with the fade-out
  // The press is queued before anything has drained the requests left by the render calls, so both
  // kinds wait together. The temporary list lives until the end of this statement, long enough for
  // the callback to read it.
  midiReadProc(packetList({{0x90, 0x3C, 0x64}}).data(), h.source, nullptr);
  const RecordingDelegate d = h.drain();
  ASSERT_GE(d.calls.size(), 2u);
  // The press coming last means that the reset of the ended playback ran before it; the other way
  // round, the reset would follow the new start.
  EXPECT_EQ(d.calls.back(), "midiNoteOn");
  EXPECT_TRUE(d.saw("resetPlayTitle"));
  EXPECT_TRUE(h.player().isPlaying.load());  // the press started a new playback
}

// The ALSA and JACK inputs hand each message over as it comes: the same
// requests as the message in a one-packet list, for every case above.
TEST(MidiMessage, GivesWhatTheSameMessageInAPacketListGives) {
  const Bytes messages[] = {{0x91, 0x3C, 0x64}, {0x90, 0x3C, 0x00}, {0x8F, 0x3C, 0x40},
                            {0x93, 0x3C},       {0xF8},             {},
                            {0x90, 0x3C, 0x64, 0x90, 0x3E, 0x64}};
  for (const Bytes& m : messages) {
    // Each route gets its own harness, so both start from the same player state and an empty log
    // before calls and text are compared.
    MidiHarness listed;
    const RecordingDelegate fromList = listed.deliver(packetList({m}));
    MidiHarness direct;
    midiMessage(*direct.source, m);
    const RecordingDelegate fromMessage = direct.drain();
    EXPECT_EQ(fromMessage.calls, fromList.calls) << m.size();
    EXPECT_EQ(direct.takeLog(), listed.takeLog()) << m.size();
  }
}

// A MIDI thread far ahead of the main thread loses requests, and says how many.
TEST(MidiMessage, PushesThatFindTheQueueFullAreCountedInTheLog) {
  // Nothing drains the queue during the loop, so of 515 requests the last 3 find it full. The
  // second drain logs nothing, which shows that the count is cleared once it has been reported.
  MidiHarness h;
  // A note off posts one request; the queue holds 512.
  for (int i = 0; i < 515; ++i) midiMessage(*h.source, Bytes{0x80, 0x3C, 0x40});
  h.drain();
  const std::string log = h.takeLog();
  EXPECT_NE(log.find("3 requests from the MIDI thread were dropped\n"), std::string::npos);
  h.drain();
  EXPECT_EQ(h.takeLog(), "");
}

}  // namespace
}  // namespace qelp::testing
