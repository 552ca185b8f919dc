// SPDX-License-Identifier: MIT
// How long a request takes to become sound, through the real player and the
// real back ends (run by bench_latency.sh, which starts its own servers):
//
//   bench_latency jack-note [NOTES]       on a JACK server: frames from a MIDI
//       Note On's JACK frame time to the first non-zero frame qelp writes. A
//       JACK client of this program sends each Note On, another reads qelp's
//       output; the Playback and MidiSystem are the window's, served as the
//       window serves them (woken by the Note On, a 5 ms timer otherwise).
//   bench_latency jack-underruns SECONDS  on a JACK server: one playback of
//       SECONDS; the render calls RtAudio reported late, and JACK's xruns.
//   bench_latency jack-baseline SECONDS   the same server for SECONDS with
//       this program's two clients and no qelp: the xruns the machine makes
//       by itself (a busy or virtual machine's timer), to set against them.
//   bench_latency pulse [REQUESTS] [BUFFERS]   on PulseAudio (sink qelp_test):
//       milliseconds from a play request to the first non-zero sample in the
//       monitor's recording (parec), and the gaps of silence inside the
//       recorded tone (underruns) with BUFFERS device buffers (0: qelp's own
//       choice).
//   bench_latency pulse-underruns SECONDS [BUFFERS]   one playback of SECONDS
//       on PulseAudio; RtAudio's underrun reports and the gaps in the
//       recording.
//
// The sound is a constant 0.5: frame 1 of the fade-in is the first non-zero
// frame (the fade-in's frame 0 has gain 0).

#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/log.h"
#include "core/sample_block.h"
#include "playback/output_unit.h"
#include "playback/playback.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The play button as the window implements it, for the MIDI task.
class WindowLike final : public qelp::PlayerDelegate {
 public:
  WindowLike(qelp::AppState& app, qelp::Playback& playback) : app_(app), playback_(playback) {}
  void updateValue(float) override {}
  void resetMeter() override {}
  void resetPlayTitle() override {}
  // Called once a start request has returned (for the measurement).
  std::function<void()> started;

  void midiNoteOn() override {
    if (app_.fBuffersize() == 0) return;
    if (playback_.mfplayer().playState.load() == 0) {
      playback_.qelplay0();
      if (started) started();
    } else {
      playback_.fbstop0();
    }
  }

 private:
  qelp::AppState& app_;
  qelp::Playback& playback_;
};

// The window's event loop, reduced to the player: woken by the descriptor,
// or every 5 ms, until `done` or the deadline.
bool serveUntil(qelp::Playback& playback, WindowLike& window, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    pollfd p{playback.wakeFd(), POLLIN, 0};
    ::poll(&p, 1, 5);
    playback.clearWake();
    playback.drainRequests(window);
    if (done()) return true;
  }
  return false;
}

void loadConstant(qelp::AppState& app, double seconds, double rate) {
  auto block = *qelp::SampleBlock::allocate(static_cast<int64_t>(seconds * rate));
  std::fill(block.data(), block.data() + block.size(), 0.5f);
  app.buffer.replace(std::move(block));
}

struct Stats {
  long min = 0, median = 0, max = 0;
};
Stats statsOf(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v.front(), v[v.size() / 2], v.back()};
}

// JACK side of the measurement: a MIDI sender and a reader of qelp's output,
// two clients so that the graph has no cycle.
struct JackProbe {
  jack_client_t* sender = nullptr;
  jack_client_t* reader = nullptr;
  jack_port_t* midiOut = nullptr;
  jack_port_t* audioIn = nullptr;
  std::atomic<bool> sendNote{false};
  std::atomic<jack_nframes_t> noteFrame{0};
  std::atomic<bool> noteSent{false};
  std::atomic<bool> armed{false};
  std::atomic<jack_nframes_t> soundFrame{0};
  std::atomic<bool> heard{false};
  std::atomic<long> xruns{0};

  bool open() {
    sender = jack_client_open("qelp_bench_sender", JackNoStartServer, nullptr);
    reader = jack_client_open("qelp_bench_reader", JackNoStartServer, nullptr);
    if (sender == nullptr || reader == nullptr) return false;
    midiOut = jack_port_register(sender, "note_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn = jack_port_register(reader, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(sender, &JackProbe::sendProcess, this);
    jack_set_process_callback(reader, &JackProbe::readProcess, this);
    jack_set_xrun_callback(reader, &JackProbe::xrun, this);
    return jack_activate(sender) == 0 && jack_activate(reader) == 0;
  }
  // Once qelp's output port exists.
  bool connectOutput() {
    const char** ports =
        jack_get_ports(reader, "^qelp:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (ports == nullptr || ports[0] == nullptr) return false;
    const int r = jack_connect(reader, ports[0], jack_port_name(audioIn));
    jack_free(ports);
    return r == 0;
  }
  void close() {
    if (sender) jack_client_close(sender);
    if (reader) jack_client_close(reader);
  }

  static int sendProcess(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackProbe*>(arg);
    void* buffer = jack_port_get_buffer(self->midiOut, frames);
    jack_midi_clear_buffer(buffer);
    if (self->sendNote.exchange(false)) {
      const jack_midi_data_t note[3] = {0x90, 0x3C, 0x64};
      jack_midi_event_write(buffer, 0, note, 3);
      self->noteFrame.store(jack_last_frame_time(self->sender));
      self->noteSent.store(true);
    }
    return 0;
  }
  static int readProcess(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackProbe*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->audioIn, frames));
    if (!self->armed.load()) return 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (in[i] != 0.0f) {
        self->soundFrame.store(jack_last_frame_time(self->reader) + i);
        self->armed.store(false);
        self->heard.store(true);
        break;
      }
    }
    return 0;
  }
  static int xrun(void* arg) {
    static_cast<JackProbe*>(arg)->xruns.fetch_add(1);
    return 0;
  }
};

int jackNote(int notes) {
  JackProbe probe;
  if (!probe.open()) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  qelp::AppState app;
  loadConstant(app, 2.0, 48000.0);
  qelp::Playback playback(app);
  playback.CreateAndConnectFpOutputUnit();
  playback.createMIDI();  // connects the sender's port, present now
  qelp::OutputUnit& unit = *playback.outputUnit();
  const uint32_t period = unit.framesPerCall();
  if (!probe.connectOutput()) {
    std::fprintf(stderr, "qelp's JACK output port not found\n");
    return 1;
  }
  WindowLike window(app, playback);
  // Where the frames go: from the Note On's cycle to the return of the start
  // request on the main thread (JACK's estimate of the frame time then).
  jack_nframes_t startedAt = 0;
  window.started = [&] { startedAt = jack_frame_time(probe.reader); };
  std::vector<long> latencies;
  std::vector<long> toStart;
  // PipeWire links ports in the background after jack_connect: a first note
  // may find the MIDI or the audio link not there yet. Notes are sent until
  // one is heard; then the player is brought back to idle, and the
  // measurement starts.
  bool warm = false;
  for (int tries = 0; tries < 20 && !warm; ++tries) {
    probe.heard = false;
    probe.armed = true;
    probe.sendNote = true;
    warm = serveUntil(playback, window, [&] { return probe.heard.load(); },
                      std::chrono::milliseconds(250));
  }
  if (!warm) {
    std::fprintf(stderr, "no sound from the warm-up notes\n");
    return 1;
  }
  for (int tries = 0; tries < 20 && playback.mfplayer().playState.load() != 0; ++tries) {
    probe.sendNote = true;
    serveUntil(playback, window, [&] { return playback.mfplayer().playState.load() == 0; },
               std::chrono::milliseconds(250));
  }
  serveUntil(playback, window,
             [&] { return playback.mfplayer().playState.load() == 0 && !unit.isRunning(); });
  for (int k = 0; k < notes; ++k) {
    probe.noteSent = false;
    probe.heard = false;
    probe.armed = true;
    probe.sendNote = true;
    if (!serveUntil(playback, window, [&] { return probe.heard.load(); })) {
      std::fprintf(stderr, "note %d: no sound\n", k);
      return 1;
    }
    latencies.push_back(static_cast<long>(probe.soundFrame.load() - probe.noteFrame.load()));
    toStart.push_back(static_cast<long>(startedAt - probe.noteFrame.load()));
    // The second Note On stops it; the next start is from an idle player.
    probe.sendNote = true;
    serveUntil(playback, window,
               [&] { return playback.mfplayer().playState.load() == 0 && !unit.isRunning(); });
  }
  const Stats s = statsOf(latencies);
  // The note is read in the cycle it is sent in; the start is made on the
  // main thread before the next cycle or the one after it, whose first
  // frames are the fade-in: at most 2 periods and 1 frame.
  const long goal = 2L * period + 1;
  const auto within = std::count_if(latencies.begin(), latencies.end(),
                                    [&](long frames) { return frames <= goal; });
  std::printf(
      "JACK period %u: Note On to first non-zero frame: min %ld, median %ld, max %ld "
      "frames; %ld of %d Note Ons within 2 periods + 1 frame (%ld)\n",
      period, s.min, s.median, s.max, static_cast<long>(within), notes, goal);
  std::printf("  each:");
  for (long frames : latencies) std::printf(" %ld", frames);
  std::printf("\n  Note On's cycle to the start request's return, each:");
  for (long frames : toStart) std::printf(" %ld", frames);
  std::printf("\n");
  playback.stop();
  probe.close();
  return 0;
}

int jackUnderruns(double seconds) {
  JackProbe probe;
  if (!probe.open()) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  qelp::AppState app;
  loadConstant(app, seconds + 1.0, 48000.0);
  qelp::Playback playback(app);
  playback.CreateAndConnectFpOutputUnit();
  qelp::OutputUnit& unit = *playback.outputUnit();
  probe.connectOutput();
  probe.xruns = 0;
  const uint64_t before = unit.underruns();
  playback.qelplay0();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  playback.fbstop0();
  WindowLike window(app, playback);
  serveUntil(playback, window, [&] { return !unit.isRunning(); });
  std::printf("JACK period %u, %.0f s playing: %llu underruns reported to the callback, "
              "%ld JACK xruns\n",
              unit.framesPerCall(), seconds,
              static_cast<unsigned long long>(unit.underruns() - before), probe.xruns.load());
  playback.stop();
  probe.close();
  return 0;
}

int jackBaseline(double seconds) {
  JackProbe probe;
  if (!probe.open()) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  probe.xruns = 0;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  std::printf("JACK period %u, %.0f s without qelp: %ld JACK xruns\n",
              jack_get_buffer_size(probe.reader), seconds, probe.xruns.load());
  probe.close();
  return 0;
}

// parec on the null sink's monitor, read as it arrives; each sample gets the
// time of its arrival.
class MonitorRecording {
 public:
  MonitorRecording() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* const args[] = {const_cast<char*>("parec"),
                          const_cast<char*>("-d"),
                          const_cast<char*>("qelp_test.monitor"),
                          const_cast<char*>("--format=float32le"),
                          const_cast<char*>("--rate=48000"),
                          const_cast<char*>("--channels=1"),
                          const_cast<char*>("--raw"),
                          const_cast<char*>("--latency-msec=2"),
                          nullptr};
    const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return;
    }
    pipe_ = ::fdopen(fds[0], "r");
    if (pipe_ != nullptr) thread_ = std::thread([this] { run(); });
  }
  ~MonitorRecording() {
    quit_ = true;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);  // the reader then sees the end of the pipe
      ::waitpid(pid_, nullptr, 0);
    }
    if (thread_.joinable()) thread_.join();
    if (pipe_ != nullptr) std::fclose(pipe_);
  }
  bool ok() const { return pipe_ != nullptr; }

  // From now on: the arrival time of the first non-zero sample.
  void arm() {
    found_ = false;
    armed_ = true;
  }
  bool found() const { return found_.load(); }
  Clock::time_point foundAt() const { return foundAt_; }
  // Counting of zero runs inside the sound (between its first and last
  // non-zero sample).
  void startGapCount() {
    gaps_ = 0;
    inSound_ = false;
    counting_ = true;
  }
  long stopGapCount() {
    counting_ = false;
    return gaps_;  // the silence after the end is followed by no sound: no gap
  }

 private:
  void run() {
    float chunk[96];
    while (!quit_) {
      const size_t got = std::fread(chunk, sizeof(float), 96, pipe_);
      if (got == 0) break;
      const auto now = Clock::now();
      for (size_t i = 0; i < got; ++i) {
        const bool sound = chunk[i] != 0.0f;
        if (armed_ && sound) {
          // The sample arrived with the rest of the chunk after it.
          foundAt_ = now - std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>((got - 1 - i) / 48000.0));
          armed_ = false;
          found_ = true;
        }
        if (counting_) {
          if (sound) {
            if (inSound_ && zeroRun_ > 0) ++gaps_;
            inSound_ = true;
            zeroRun_ = 0;
          } else if (inSound_) {
            ++zeroRun_;
          }
        }
      }
    }
  }

  pid_t pid_ = -1;
  std::FILE* pipe_ = nullptr;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> armed_{false};
  std::atomic<bool> found_{false};
  Clock::time_point foundAt_;
  std::atomic<bool> counting_{false};
  bool inSound_ = false;
  long zeroRun_ = 0;
  long gaps_ = 0;
};

std::unique_ptr<qelp::Playback> pulsePlayback(qelp::AppState& app, unsigned buffers) {
  auto unit = qelp::makeRtAudioOutputUnit();
  if (unit == nullptr) return nullptr;
  unit->setDeviceBuffers(buffers);
  auto playback = std::make_unique<qelp::Playback>(app, std::move(unit));
  playback->CreateAndConnectFpOutputUnit();
  return playback;
}

int pulse(int requests, unsigned buffers) {
  MonitorRecording monitor;
  if (!monitor.ok()) return 1;
  qelp::AppState app;
  loadConstant(app, 0.3, 48000.0);
  auto playback = pulsePlayback(app, buffers);
  if (!playback) return 1;
  qelp::OutputUnit& unit = *playback->outputUnit();
  WindowLike window(app, *playback);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the parked stream settles
  std::vector<long> micros;
  monitor.startGapCount();
  long gaps = 0;
  for (int k = 0; k < requests; ++k) {
    monitor.arm();
    const auto asked = Clock::now();
    playback->qelplay0();
    serveUntil(*playback, window, [&] { return monitor.found(); });
    if (!monitor.found()) {
      std::fprintf(stderr, "request %d: nothing recorded\n", k);
      return 1;
    }
    micros.push_back(static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(monitor.foundAt() - asked).count()));
    serveUntil(*playback, window, [&] { return !unit.isRunning(); });
    gaps += monitor.stopGapCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // silence in between
    monitor.startGapCount();
  }
  monitor.stopGapCount();
  const Stats s = statsOf(micros);
  std::printf("PulseAudio, %u frames per call, %u device buffers: play request to first non-zero "
              "recorded sample: min %.1f, median %.1f, max %.1f ms over %d requests (goal < 30); "
              "%ld gaps inside the sound, %llu underruns reported to the callback\n",
              unit.framesPerCall(), buffers, s.min / 1000.0, s.median / 1000.0, s.max / 1000.0,
              requests, gaps, static_cast<unsigned long long>(unit.underruns()));
  playback->stop();
  return 0;
}

int pulseUnderruns(double seconds, unsigned buffers) {
  MonitorRecording monitor;
  if (!monitor.ok()) return 1;
  qelp::AppState app;
  loadConstant(app, seconds + 1.0, 48000.0);
  auto playback = pulsePlayback(app, buffers);
  if (!playback) return 1;
  qelp::OutputUnit& unit = *playback->outputUnit();
  WindowLike window(app, *playback);
  monitor.startGapCount();
  playback->qelplay0();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  playback->fbstop0();
  serveUntil(*playback, window, [&] { return !unit.isRunning(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::printf("PulseAudio, %u frames per call, %u device buffers, %.0f s playing: %ld gaps inside "
              "the sound, %llu underruns reported to the callback\n",
              unit.framesPerCall(), buffers, seconds, monitor.stopGapCount(),
              static_cast<unsigned long long>(unit.underruns()));
  playback->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i, double fallback) { return argc > i ? std::atof(argv[i]) : fallback; };
  if (mode == "jack-note") return jackNote(static_cast<int>(arg(2, 20)));
  if (mode == "jack-underruns") return jackUnderruns(arg(2, 60));
  if (mode == "jack-baseline") return jackBaseline(arg(2, 60));
  if (mode == "pulse") return pulse(static_cast<int>(arg(2, 20)), static_cast<unsigned>(arg(3, 0)));
  if (mode == "pulse-underruns") return pulseUnderruns(arg(2, 60), static_cast<unsigned>(arg(3, 0)));
  std::fprintf(stderr,
               "usage: %s jack-note [NOTES] | jack-underruns [SECONDS] | jack-baseline [SECONDS] | "
               "pulse [REQUESTS] "
               "[BUFFERS] | pulse-underruns [SECONDS] [BUFFERS]\n",
               argv[0]);
  return 2;
}
