// SPDX-License-Identifier: MIT
// Start-up as the window does it, on a running JACK server (jackd, or
// PipeWire's through pw-jack): the output unit and the MIDI input. A JACK
// MIDI output of this program, present before the MIDI input is set up,
// sends Note Ons: the first starts playback, the second requests the
// fade-out, after which the player reports the title reset and the unit
// stops. What a patch bay shows is checked through JACK itself: the audio
// client "qelp" with its sound on both playback ports, the MIDI client
// named after it, and a MIDI output that appears later connected to it, one
// that goes away dropped without a word.
//
//   midi_jack_trigger [PERIOD [--server-dies]]
//
// PERIOD is the server's period in frames (256). With --server-dies the
// program then plays once more, prints "waiting for the server to go" and
// waits until the server has shut down: the playback ends as lost, and the
// program ends cleanly with its dead clients.
//
// Exit status 0 when all of that happened; what failed is printed.

#include <RtMidi.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/log.h"
#include "core/sample_block.h"
#include "playback/output_unit.h"
#include "playback/playback.h"

namespace {

using qelp::Playback;

int failures = 0;
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// The play button as the window implements it, for the MIDI task.
class WindowLike final : public qelp::PlayerDelegate {
 public:
  WindowLike(qelp::AppState& app, Playback& playback) : app_(app), playback_(playback) {}
  void updateValue(float) override { ++meterRefreshes; }
  void resetMeter() override {}
  void resetPlayTitle() override { ++titleResets; }
  void midiNoteOn() override {
    ++presses;
    if (app_.fBuffersize() == 0) return;
    if (playback_.mfplayer().playState.load() == 0) {
      playback_.qelplay0();
    } else {
      playback_.fbstop0();
    }
  }
  int presses = 0;
  int titleResets = 0;
  long meterRefreshes = 0;

 private:
  qelp::AppState& app_;
  Playback& playback_;
};

// Runs the player's requests until `done` holds, for at most five seconds.
bool drainUntil(Playback& playback, WindowLike& window, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    playback.drainRequests(window);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The test's look at the graph, through a client of its own.
class PatchBay {
 public:
  PatchBay() : client_(jack_client_open("qelp_test_patchbay", JackNoStartServer, nullptr)) {}
  ~PatchBay() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  bool ok() const { return client_ != nullptr; }
  // The server has shut down: the client is let go without closing it.
  void forget() { client_ = nullptr; }

  // The full names of the ports matching the pattern, in JACK's order.
  std::vector<std::string> ports(const char* pattern, const char* type, unsigned long flags) const {
    std::vector<std::string> names;
    const char** found = jack_get_ports(client_, pattern, type, flags);
    if (found == nullptr) return names;
    for (const char** p = found; *p != nullptr; ++p) names.emplace_back(*p);
    jack_free(found);
    return names;
  }
  std::vector<std::string> connections(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(client_, port.c_str());
    if (p == nullptr) return names;
    const char** found = jack_port_get_all_connections(client_, p);
    if (found == nullptr) return names;
    for (const char** c = found; *c != nullptr; ++c) names.emplace_back(*c);
    jack_free(found);
    return names;
  }
  bool connected(const std::string& a, const std::string& b) const {
    for (const std::string& c : connections(a)) {
      if (c == b) return true;
    }
    return false;
  }

 private:
  jack_client_t* client_;
};

// Waits for a change in the graph that the program makes on its own thread,
// for at most five seconds.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text.empty() ? "none" : text;
}

// Control Changes the program has seen (its "Channel: 0, Message: b" lines).
std::atomic<int> controlChanges{0};

// A connection made by jack_connect carries data from some cycle on: at
// once on jackd, a little later on PipeWire, which links the ports in the
// background. Control Changes are sent until one has arrived.
bool linkCarries(RtMidiOut& out, Playback& playback, WindowLike& window) {
  const std::vector<unsigned char> controlChange = {0xB0, 0x01, 0x00};
  const int before = controlChanges.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    out.sendMessage(&controlChange);
    if (drainUntil(
            playback, window, [&] { return controlChanges.load() > before; },
            std::chrono::milliseconds(50))) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qelp::setLogSink([](std::string_view text) {
    if (text.find("Channel: 0, Message: b") != std::string_view::npos) ++controlChanges;
    std::fwrite(text.data(), 1, text.size(), stderr);
  });
  const unsigned long period = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;

  // On the heap: a JACK client whose server has shut down is not closed
  // (libjack crashes on it), so the sender is then let go without its
  // destructor.
  auto senderOwner = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "qelp_test_sender");
  RtMidiOut& sender = *senderOwner;
  sender.openVirtualPort("note_out");

  qelp::AppState app;
  // Ten seconds, so that only the second note can end the playback.
  auto block = *qelp::SampleBlock::allocate(480000);
  for (int64_t i = 0; i < block.size(); ++i) {
    block.data()[i] = 0.5f * static_cast<float>(std::sin(6.283185307179586 * 440.0 * i / 48000.0));
  }
  const int64_t frames = block.size();
  app.buffer.replace(std::move(block));

  Playback playback(app);
  playback.CreateAndConnectFpOutputUnit();
  playback.createMIDI();
  qelp::OutputUnit& unit = *playback.outputUnit();
  qelp::BufferPlayer& player = playback.mfplayer();
  check(std::string(unit.name()) == "JACK",
        std::string("output through JACK (") + unit.name() + ")");
  check(app.R == 48000.0, "the rate is the server's");
  check(unit.framesPerCall() == period, "calls of the server's " + std::to_string(period) +
                                            " frames (" + std::to_string(unit.framesPerCall()) +
                                            ")");
  check(app.omni.load(), "omni is on");
  check(player.midiInputPort == 1,
        "one MIDI input port (" + std::to_string(player.midiInputPort) + ")");

  // What a patch bay shows.
  PatchBay bay;
  check(bay.ok(), "the test's own JACK client opens");
  const std::vector<std::string> outputs =
      bay.ports("^qelp:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  const std::vector<std::string> speakers =
      bay.ports(nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical);
  check(outputs.size() == 2, "the audio client \"qelp\" has two outputs (" + joined(outputs) + ")");
  check(speakers.size() >= 2, "the server has two playback ports (" + joined(speakers) + ")");
  if (outputs.size() == 2 && speakers.size() >= 2) {
    check(bay.connected(outputs[0], speakers[0]) && bay.connected(outputs[1], speakers[1]),
          "the sound goes to both: " + outputs[0] + " -> " + joined(bay.connections(outputs[0])) +
              "; " + outputs[1] + " -> " + joined(bay.connections(outputs[1])));
  }
  const std::vector<std::string> midiInputs =
      bay.ports("^qelp.*:MIDI_Input$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  check(midiInputs.size() == 1,
        "one MIDI input, of a client named after qelp (" + joined(midiInputs) + ")");
  const std::string midiInput = midiInputs.empty() ? "" : midiInputs[0];
  const std::vector<std::string> senderPorts =
      bay.ports("^qelp_test_sender:", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  check(
      senderPorts.size() == 1 && bay.connected(senderPorts[0], midiInput),
      "the sender present at the start is connected (" + joined(bay.connections(midiInput)) + ")");

  WindowLike window(app, playback);
  check(linkCarries(sender, playback, window), "the sender's connection carries messages");
  const std::vector<unsigned char> noteOn = {0x90, 0x3C, 0x64};
  sender.sendMessage(&noteOn);
  check(drainUntil(playback, window,
                   [&] { return window.presses == 1 && app.totalFrames.load() > 4 * 256; }),
        "the first Note On starts playback");
  check(player.isPlaying.load() && unit.isRunning(), "playing, the unit runs");

  sender.sendMessage(&noteOn);
  check(drainUntil(playback, window, [&] { return window.presses == 2; }),
        "the second Note On arrives");
  check(drainUntil(playback, window, [&] { return window.titleResets == 1; }),
        "the fade-out ends with the title reset");
  check(!player.isPlaying.load() && player.playState.load() == 0, "the player is idle");
  check(app.totalFrames.load() < frames, "stopped long before the sound's end");
  check(drainUntil(playback, window, [&] { return !unit.isRunning(); }),
        "the unit stops after the idle calls");
  check(window.meterRefreshes > 0, "the meter was refreshed");

  // Once more on the stopped unit: the stream starts again.
  const int64_t before = app.totalFrames.load();
  sender.sendMessage(&noteOn);
  check(drainUntil(playback, window,
                   [&] { return window.presses == 3 && app.totalFrames.load() > 4 * 256; }),
        "a third Note On plays the sound again from its start");
  check(app.totalFrames.load() < before, "the new playback counts from 0");
  sender.sendMessage(&noteOn);
  check(drainUntil(playback, window, [&] { return window.titleResets == 2; }),
        "a fourth Note On fades it out");

  // A source that appears while the program runs is connected, and plays.
  auto late = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "qelp_test_late");
  late->openVirtualPort("late_out");
  const bool lateConnected = waitFor([&] {
    const auto found = bay.ports("^qelp_test_late:", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    return !found.empty() && bay.connected(found[0], midiInput);
  });
  check(lateConnected, "a MIDI output that appears later is connected (" +
                           joined(bay.connections(midiInput)) + ")");
  check(linkCarries(*late, playback, window), "its connection carries messages");
  late->sendMessage(&noteOn);
  check(
      drainUntil(playback, window, [&] { return window.presses == 5 && player.isPlaying.load(); }),
      "its Note On starts playback");
  late->sendMessage(&noteOn);
  check(drainUntil(playback, window, [&] { return window.titleResets == 3; }),
        "its second Note On fades it out");

  // It goes away: its connection goes with it, nothing else happens, and
  // the first sender still plays.
  late.reset();
  const bool dropped = waitFor([&] { return bay.connections(midiInput).size() == 1; });
  check(dropped, "the source that went away is no longer connected (" +
                     joined(bay.connections(midiInput)) + ")");
  sender.sendMessage(&noteOn);
  check(
      drainUntil(playback, window, [&] { return window.presses == 7 && player.isPlaying.load(); }),
      "the first sender still starts playback");
  sender.sendMessage(&noteOn);
  check(drainUntil(playback, window, [&] { return window.titleResets == 4; }), "and stops it");
  std::printf("patch bay: %s -> %s; %s -> %s; %s <- %s\n",
              outputs.empty() ? "" : outputs[0].c_str(),
              outputs.empty() ? "" : joined(bay.connections(outputs[0])).c_str(),
              outputs.size() < 2 ? "" : outputs[1].c_str(),
              outputs.size() < 2 ? "" : joined(bay.connections(outputs[1])).c_str(),
              midiInput.c_str(), joined(bay.connections(midiInput)).c_str());

  if (argc > 2 && std::string(argv[2]) == "--server-dies") {
    sender.sendMessage(&noteOn);
    check(drainUntil(playback, window, [&] { return player.isPlaying.load(); }),
          "playing when the server goes");
    std::printf("waiting for the server to go\n");
    std::fflush(stdout);
    const uint64_t losses = playback.outputLosses();
    check(drainUntil(playback, window, [&] { return playback.outputLosses() > losses; },
                     std::chrono::seconds(20)),
          "the output is lost with the server");
    check(!player.isPlaying.load() && window.titleResets == 5,
          "the playback ended, the play title reset");
    check(playback.outputUnit() != nullptr && playback.outputUnit()->silent(),
          "the output is silent now");
    bay.forget();
    (void)senderOwner.release();
  }
  playback.stop();
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
