// SPDX-License-Identifier: MIT
#include "playback/batch_play.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/log.h"

namespace qelp {
namespace {

// Without a window, the meter and title requests are shown nowhere. That
// the output is silent, or back, is said on standard error whatever the
// verbosity; a loss ends the step with its own message.
class NoDisplay final : public PlayerDelegate {
 public:
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override {}
  void midiNoteOn() override {}
  void outputNotice(const OutputNotice& notice) override {
    if (notice.kind == OutputNotice::kLost) return;
    std::fprintf(stderr, "%s\n", notice.text.c_str());
  }
};

constexpr auto kPollInterval = std::chrono::milliseconds(5);
// The fade-out, the idle calls and the device's buffers take well under this
// at any usual rate.
constexpr auto kLongestFadeOut = std::chrono::milliseconds(500);
constexpr double kLongestWait = 100.0 * 365 * 24 * 3600;  // seconds

}  // namespace

OpResult playAndWait(AppState& app, Playback& playback, std::optional<double> seconds) {
  if (app.fBuffersize() == 0) return OpResult::refused("Nothing to play: the buffer is empty.");
  if (playback.outputUnit() == nullptr) {
    return OpResult::refused("No output unit: the output was not set up.");
  }
  BufferPlayer& player = playback.mfplayer();
  NoDisplay display;
  // The unit may be replaced while this runs (a lost device): asked anew
  // each time.
  const auto busy = [&] { return player.isPlaying.load() || playback.outputUnit()->isRunning(); };
  // A player still busy with an earlier run finishes that first.
  while (busy()) {
    playback.drainRequests(display);
    std::this_thread::sleep_for(kPollInterval);
  }

  playback.qelplay0();
  // A loss found by the start itself came before this playback.
  const uint64_t lossesBefore = playback.outputLosses();
  if (!busy()) {
    playback.drainRequests(display);
    return OpResult::refused("Couldn't start output unit");
  }
  using Clock = std::chrono::steady_clock;
  // A wait beyond a century is a wait without end; held there, the
  // conversion to the clock's integer ticks cannot overflow.
  const auto stopAt =
      seconds ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::min(*seconds, kLongestWait)))
              : Clock::time_point::max();
  bool stopRequested = false;
  while (busy() && playback.outputLosses() == lossesBefore) {
    const auto now = Clock::now();
    if (!stopRequested && now >= stopAt) {
      playback.fbstop0();
      stopRequested = true;
    }
    if (stopRequested && now >= stopAt + kLongestFadeOut) {
      // At a rate of a few hertz one call lasts seconds: SECONDS is wall-clock
      // time, so the rest is dropped rather than waited for.
      logf("play: the fade-out outlasted %g s, stopped at once\n",
           std::chrono::duration<double>(kLongestFadeOut).count());
      playback.halt();
      break;
    }
    playback.drainRequests(display);
    std::this_thread::sleep_for(kPollInterval);
  }
  playback.drainRequests(display);
  if (playback.outputLosses() != lossesBefore) {
    const Playback::OutputLoss& loss = playback.lastOutputLoss();
    char text[96];
    std::snprintf(text, sizeof text, "output lost at %.1f s of %.1f s", loss.at, loss.of);
    return OpResult::refused(text);
  }
  return OpResult::done();
}

}  // namespace qelp
