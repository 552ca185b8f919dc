// Start-up as the window does it, on a running JACK server: the output unit
// and the MIDI input. A JACK MIDI output of this program, present before the
// MIDI input is set up, sends Note Ons: the first starts playback, the second
// requests the fade-out, after which the player reports the title reset and
// the unit stops.
//
// Exit status 0 when all of that happened; what failed is printed.

#include <RtMidi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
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
bool drainUntil(Playback& playback, WindowLike& window, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    playback.drainRequests(window);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main() {
  qelp::setLogSink(qelp::stderrLogSink());

  RtMidiOut sender(RtMidi::UNIX_JACK, "qelp_test_sender");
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
  check(unit.framesPerCall() == 256,
        "calls of the server's 256 frames (" + std::to_string(unit.framesPerCall()) + ")");
  check(app.omni.load(), "omni is on");
  check(player.midiInputPort >= 1,
        "the test's MIDI output is connected (" + std::to_string(player.midiInputPort) + " ports)");

  WindowLike window(app, playback);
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
  playback.stop();
  return failures == 0 ? 0 : 1;
}
