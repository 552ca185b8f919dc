// SPDX-License-Identifier: MIT
#include "playback/midi_system.h"

#include <unistd.h>

#include "core/log.h"
#include "playback/alsa_midi_input.h"
#include "playback/jack_midi_input.h"
#include "playback/library_messages.h"

namespace qelp {
namespace {

constexpr const char* kClientName = "qelp";
constexpr const char* kPortName = "MIDI_Input";
constexpr const char* kClientError = "MIDI Client Create Error\nRelaunch Application:";
constexpr const char* kPortError = "MIDI Port Create Error\nRelaunch Application:";
// The status a refused client or port is reported with (a driver error).
constexpr int32_t kRefused = 8;

bool alsaSequencerPresent() {
  return ::access("/dev/snd/seq", F_OK) == 0;
}

}  // namespace

MidiSystem::MidiSystem() = default;

MidiSystem::~MidiSystem() {
  jack_.reset();
  alsa_.reset();
}

MidiSystem::Result MidiSystem::open(const std::function<MidiReadContext*()>& newContext) {
  sendLibraryMessagesToLog();  // libjack's "no server" lines
  Result result;
  // Without the sequencer device there is no ALSA MIDI on this machine: that
  // is no refused client.
  if (alsaSequencerPresent()) {
    auto alsa = std::make_unique<AlsaMidiInput>();
    switch (alsa->open(kClientName, kPortName, newContext())) {
      case AlsaMidiInput::Opened::kNoSequencer:
        logf("ALSA sequencer: not available\n");
        break;
      case AlsaMidiInput::Opened::kClientRefused:
        return {kRefused, kClientError};
      case AlsaMidiInput::Opened::kPortRefused:
        return {kRefused, kPortError};
      case AlsaMidiInput::Opened::kOpen:
        result.anySystem = true;
        result.sources += alsa->sourcesAtOpen();
        ++result.ports;
        alsa_ = std::move(alsa);
        break;
    }
  }
  auto jack = std::make_unique<JackMidiInput>();
  // The sequencer's ports come directly when it is read: JACK's copies of
  // them are left out.
  switch (jack->open(kClientName, kPortName, newContext(), alsa_ == nullptr)) {
    case JackMidiInput::Opened::kNoServer:
      break;  // no JACK server: a usual case
    case JackMidiInput::Opened::kPortRefused:
      return {kRefused, kPortError};
    case JackMidiInput::Opened::kOpen:
      logf("JACK MIDI: client \"%s\"\n", jack->clientName().c_str());
      result.anySystem = true;
      result.sources += jack->sourcesAtOpen();
      ++result.ports;
      jack_ = std::move(jack);
      break;
  }
  return result;
}

}  // namespace qelp
