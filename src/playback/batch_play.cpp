#include "playback/batch_play.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/log.h"

namespace qelp {
namespace {

// Without a window, the meter and title requests are shown nowhere.
class NoDisplay final : public PlayerDelegate {
 public:
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override {}
  void midiNoteOn() override {}
};

constexpr auto kPollInterval = std::chrono::milliseconds(5);
// The fade-out, the idle calls and the device's buffers take well under this
// at any usual rate.
constexpr auto kLongestFadeOut = std::chrono::milliseconds(500);
constexpr double kLongestWait = 100.0 * 365 * 24 * 3600;  // seconds

}  // namespace

OpResult playAndWait(AppState& app, Playback& playback, std::optional<double> seconds) {
  if (app.fBuffersize() == 0) return OpResult::refused("Nothing to play: the buffer is empty.");
  OutputUnit* unit = playback.outputUnit();
  if (unit == nullptr) return OpResult::refused("No output unit: the output was not set up.");
  BufferPlayer& player = playback.mfplayer();
  NoDisplay display;
  // A player still busy with an earlier run finishes that first.
  while (player.isPlaying.load() || unit->isRunning()) {
    playback.drainRequests(display);
    std::this_thread::sleep_for(kPollInterval);
  }

  playback.qelplay0();
  if (!player.isPlaying.load() && !unit->isRunning()) {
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
  while (player.isPlaying.load() || unit->isRunning()) {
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
  return OpResult::done();
}

}  // namespace qelp
