#include "playback/midi_system.h"

#include <RtMidi.h>
#include <unistd.h>

#include <array>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "playback/midi_packet_list.h"

namespace qelp {
namespace {

constexpr const char* kClientName = "MIDI_Client";
constexpr const char* kPortName = "MIDI_Input";
constexpr const char* kClientError = "MIDI Client Create Error\nRelaunch Application:";
constexpr const char* kPortError = "MIDI Port Create Error\nRelaunch Application:";

int32_t statusOf(RtMidiError::Type type) {
  return type == RtMidiError::WARNING ? static_cast<int32_t>(RtMidiError::UNSPECIFIED)
                                      : static_cast<int32_t>(type);
}

// RtMidi writes a warning on std::cerr when it has no error callback, and a
// constructor has none yet: JACK without a server says "MidiInJack::initialize:
// JACK server not running?" while the client is made. So std::cerr is caught
// while an RtMidiIn is made, on the main thread during set-up, and what RtMidi
// wrote goes to the log at debug level, a line at a time, without the blank
// lines that frame it.
class RtMidiConstructionToLog {
 public:
  RtMidiConstructionToLog() : saved_(std::cerr.rdbuf(&caught_)) {}
  ~RtMidiConstructionToLog() {
    std::cerr.rdbuf(saved_);
    std::istringstream lines(caught_.str());
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) logf("%s\n", line.c_str());
    }
  }
  RtMidiConstructionToLog(const RtMidiConstructionToLog&) = delete;
  RtMidiConstructionToLog& operator=(const RtMidiConstructionToLog&) = delete;

 private:
  std::stringbuf caught_;
  std::streambuf* saved_;
};

std::unique_ptr<RtMidiIn> makeInput(RtMidi::Api api) {
  const RtMidiConstructionToLog toLog;
  return std::make_unique<RtMidiIn>(api, kClientName);
}

// Errors RtMidi reports while the inputs are set up, on the main thread. They
// go to the log at debug level; the first error decides.
struct ErrorCollector {
  bool any = false;
  RtMidiError::Type type = RtMidiError::WARNING;
  std::string text;

  static void collect(RtMidiError::Type type, const std::string& text, void* user) {
    logf("%s\n", text.c_str());
    auto* self = static_cast<ErrorCollector*>(user);
    if (self->any && self->type != RtMidiError::WARNING) return;  // keep the first error
    self->any = true;
    self->type = type;
    self->text = text;
  }
  void clear() { *this = ErrorCollector{}; }
};

// Once running, RtMidi may report from its own thread, where nothing may be
// printed or allocated on our side.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi thread: one message becomes a one-packet list on the stack. Only the
// first three bytes of a message matter, so longer ones are cut.
void onMessage(double deltaTime, std::vector<unsigned char>* message, void* context) {
  std::array<uint8_t, kPacketListHeaderBytes + kPacketHeaderBytes + 64> storage;
  MidiPacketListWriter list(storage);
  const auto stamp = deltaTime > 0 ? static_cast<uint64_t>(deltaTime * 1e9) : uint64_t{0};
  list.add(stamp, {message->data(), message->size()});
  midiReadProc(list.data(), context, nullptr);
}

bool alsaSequencerPresent() {
  return ::access("/dev/snd/seq", F_OK) == 0;
}

}  // namespace

MidiSystem::MidiSystem() = default;

MidiSystem::~MidiSystem() {
  for (auto& in : inputs_) in->closePort();
  inputs_.clear();
  clients_.clear();
}

MidiSystem::Result MidiSystem::open(const std::function<MidiReadContext*()>& newContext) {
  Result result;
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  auto compiledIn = [&](RtMidi::Api api) {
    for (RtMidi::Api a : compiled) {
      if (a == api) return true;
    }
    return false;
  };

  for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (!compiledIn(api)) continue;
    // Without the sequencer device RtMidi's ALSA client cannot exist: that is
    // a machine without ALSA MIDI, not a refused client.
    if (api == RtMidi::LINUX_ALSA && !alsaSequencerPresent()) continue;

    std::unique_ptr<RtMidiIn> client;
    try {
      client = makeInput(api);
    } catch (const RtMidiError& e) {
      logf("%s\n", e.what());
      return {statusOf(e.getType()), kClientError};
    }
    ErrorCollector errors;
    client->setErrorCallback(&ErrorCollector::collect, &errors);
    const unsigned int count = client->getPortCount();
    // JACK without a server answers with a warning and no ports.
    if (api == RtMidi::UNIX_JACK && errors.any) {
      client->setErrorCallback(&ignoreError, nullptr);
      continue;
    }
    result.anySystem = true;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < count; ++i) names.push_back(client->getPortName(i));
    client->setErrorCallback(&ignoreError, nullptr);
    clients_.push_back(std::move(client));
    ++result.clients;
    result.sources += static_cast<long>(names.size());

    for (const std::string& name : names) {
      // Made before the input, whose MIDI thread starts with it: the thread
      // sees the context complete.
      MidiReadContext* context = newContext();
      std::unique_ptr<RtMidiIn> input;
      try {
        input = makeInput(api);
      } catch (const RtMidiError& e) {
        logf("%s\n", e.what());
        return {statusOf(e.getType()), kClientError};
      }
      errors.clear();
      input->setErrorCallback(&ErrorCollector::collect, &errors);
      // The numbering may differ between clients; the name does not.
      unsigned int index = input->getPortCount();
      for (unsigned int i = 0; i < input->getPortCount(); ++i) {
        if (input->getPortName(i) == name) {
          index = i;
          break;
        }
      }
      if (index == input->getPortCount()) {
        logf("MIDI source \"%s\" is gone\n", name.c_str());
        continue;
      }
      input->setCallback(&onMessage, context);
      errors.clear();
      input->openPort(index, kPortName);
      if (errors.any && errors.type != RtMidiError::WARNING) {
        // A port that could not be made is fatal; a connection that failed
        // is skipped and the other sources still connect.
        if (errors.text.find("creat") != std::string::npos) {
          return {statusOf(errors.type), kPortError};
        }
        input->setErrorCallback(&ignoreError, nullptr);
        continue;
      }
      input->setErrorCallback(&ignoreError, nullptr);
      inputs_.push_back(std::move(input));
      ++result.ports;
    }
  }
  return result;
}

}  // namespace qelp
