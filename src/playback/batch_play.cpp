#include "playback/batch_play.h"

#include <chrono>
#include <thread>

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
  const auto stopAt = seconds ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(*seconds))
                              : Clock::time_point::max();
  bool stopRequested = false;
  while (player.isPlaying.load() || unit->isRunning()) {
    if (!stopRequested && Clock::now() >= stopAt) {
      playback.fbstop0();
      stopRequested = true;
    }
    playback.drainRequests(display);
    std::this_thread::sleep_for(kPollInterval);
  }
  playback.drainRequests(display);
  return OpResult::done();
}

}  // namespace qelp
