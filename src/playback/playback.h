// SPDX-License-Identifier: MIT
#pragma once
// The player: the output unit with its render callback, the start and stop
// requests, the MIDI trigger, and the hand-over of what the render and MIDI
// threads ask for to the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "playback/buffer_player.h"
#include "playback/midi_read_proc.h"
#include "playback/output_unit.h"
#include "playback/player_delegate.h"
#include "playback/render_proc.h"
#include "playback/render_requests.h"
#include "playback/wake_signal.h"

namespace qelp {

class MidiSystem;

class Playback {
 public:
  // Makes an output unit, not yet opened; nullptr when no device answers.
  using OutputFactory = std::function<std::unique_ptr<OutputUnit>()>;

  explicit Playback(AppState& app);  // the real back ends
  // A given unit (tests, measurements); a lost unit is replaced only through
  // `replacements`, and by the silent unit when that gives none.
  Playback(AppState& app, std::unique_ptr<OutputUnit> unit, OutputFactory replacements = nullptr);
  ~Playback();  // stops the stream before anything is torn down
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Start-up: opens the output unit (the system's default device; the silent
  // null unit when there is none) at the device's rate, or at `rate` when
  // given, with calls of framesAt48k frames at 48 kHz (scaled with the rate;
  // JACK's period instead), installs the render callback, and sets app.R and
  // app.streamFormat. Locks the process's memory where the limit allows.
  // A failure is reported through CheckError, which ends the process through
  // the fatal handler main installs (core/fatal.h); "can't get output unit"
  // ends it with status 255 the same way.
  void CreateAndConnectFpOutputUnit(std::optional<double> rate = std::nullopt,
                                    uint32_t framesAt48k = kDefaultFramesAt48k);

  // Start-up: connects every MIDI source present now (ALSA sequencer and JACK
  // MIDI) and turns app.omni on. Without any MIDI system the program runs
  // without MIDI input; a refused client or port ends it through CheckError
  // (and the fatal handler).
  void createMIDI();

  // Start request (main thread); returns 0. A lost output is replaced
  // first, and a silent one is given another try at a device.
  int qelplay0();
  int fbstop0();   // stop request (main thread); returns 0

  BufferPlayer& mfplayer() { return player_; }
  OutputUnit* outputUnit() { return unit_.get(); }
  // The kernels the render calls use, as the last start chose them.
  const RenderKernels& renderKernelsInUse() const { return renderContext_.kernels; }

  // Main thread: looks after the output (serviceOutput), then runs the
  // pending requests of the render thread, then the MIDI tasks, each in the
  // order they were made, on the delegate; prints their diagnostic lines
  // through logf, and after each queue's requests the number of its pushes
  // that found it full since the last drain ("N requests from the render
  // thread were dropped"). The output notices come last.
  void drainRequests(PlayerDelegate& delegate);

  // Main thread: a unit whose device went away ends the playback at once
  // (the play title is reset) and is replaced by a device that answers now,
  // else by the silent unit; while the output is silent and the player idle,
  // a device is looked for every kProbeInterval. Each change is told as an
  // OutputNotice.
  void serviceOutput();
  static constexpr auto kProbeInterval = std::chrono::seconds(2);

  // Where the last loss of the output happened: seconds into the sound
  // played (0 when nothing played) of its length.
  struct OutputLoss {
    double at = 0.0;
    double of = 0.0;
    bool playing = false;
  };
  uint64_t outputLosses() const { return losses_; }
  const OutputLoss& lastOutputLoss() const { return lastLoss_; }

  // Main thread: the context of one more MIDI source; packet lists given to
  // midiReadProc with it are delivered by drainRequests. createMIDI makes one
  // per connected source; tests inject packets through their own.
  MidiReadContext* addMidiSource();

  // Readable when a MIDI thread has queued a Note On since the last
  // clearWake(): the window watches it, so that a Note On is served at once
  // rather than at the next tick of a timer. -1 when the system has none.
  int wakeFd() const { return wake_.fd(); }
  void clearWake() { wake_.clear(); }

  void stop();  // stops the stream (at quit)
  // Ends the playback now, without the fade-out or what the device still
  // holds; the player is idle afterwards and can play again.
  void halt();

 private:
  // Main thread. Stops the unit in place, then opens `unit` in its stead
  // (the render context names it before its first call); the silent unit
  // when that fails.
  void installUnit(std::unique_ptr<OutputUnit> unit);
  void retireLostUnit();
  bool replaceSilentUnit();
  void notify(OutputNotice::Kind kind, std::string text);

  AppState& app_;
  OutputFactory replacements_;
  uint32_t framesAt48k_ = kDefaultFramesAt48k;
  std::vector<OutputNotice> notices_;
  bool titleResetPending_ = false;
  uint64_t losses_ = 0;
  OutputLoss lastLoss_;
  std::chrono::steady_clock::time_point nextProbe_;
  WakeSignal wake_;  // before the MIDI sources, which hold it
  BufferPlayer player_;
  RenderRequestQueue renderRequests_;
  RenderContext renderContext_;
  std::unique_ptr<OutputUnit> unit_;
  std::vector<std::unique_ptr<MidiReadContext>> midiSources_;
  std::unique_ptr<MidiSystem> midi_;  // after the contexts: goes first
};

}  // namespace qelp
