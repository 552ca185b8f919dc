// SPDX-License-Identifier: MIT
#include "playback/jack_midi_input.h"

#include <jack/midiport.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/log.h"

namespace qelp {

JackMidiInput::~JackMidiInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    wake_.notify_one();
  }
  if (connector_.joinable()) connector_.join();
  // Closing deactivates first: no process or notification call after it. A
  // client whose server has shut down makes no calls any more, and libjack
  // (jackd2 1.9.21) crashes when it is closed after other clients have come
  // and gone: it is left as it is.
  if (client_ != nullptr && !serverGone_.load(std::memory_order_acquire)) {
    jack_client_close(client_);
  }
}

JackMidiInput::Opened JackMidiInput::open(const char* clientName, const char* portName,
                                          MidiReadContext* context, bool hardwareToo) {
  context_ = context;
  hardwareToo_ = hardwareToo;
  jack_status_t status{};
  client_ = jack_client_open(clientName, JackNoStartServer, &status);
  if (client_ == nullptr) return Opened::kNoServer;
  port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (port_ == nullptr) return Opened::kPortRefused;
  jack_set_process_callback(client_, &JackMidiInput::process, this);
  jack_set_port_registration_callback(client_, &JackMidiInput::portRegistered, this);
  jack_on_shutdown(client_, &JackMidiInput::serverGone, this);
  if (jack_activate(client_) != 0) return Opened::kPortRefused;
  sourcesAtOpen_ = connectAll();
  connector_ = std::thread([this] { connectLoop(); });
  return Opened::kOpen;
}

std::string JackMidiInput::clientName() const {
  return client_ != nullptr ? jack_get_client_name(client_) : "";
}

long JackMidiInput::connectAll() {
  if (client_ == nullptr || serverGone_.load(std::memory_order_acquire)) return 0;
  const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  if (ports == nullptr) return 0;
  const char* mine = jack_port_name(port_);
  long connected = 0;
  for (const char** name = ports; *name != nullptr; ++name) {
    jack_port_t* source = jack_port_by_name(client_, *name);
    if (source == nullptr || jack_port_is_mine(client_, source)) continue;  // gone already
    if (!hardwareToo_ && (jack_port_flags(source) & JackPortIsPhysical) != 0) continue;
    if (jack_port_connected_to(port_, *name)) {
      ++connected;
      continue;
    }
    // A port that went away in the meantime refuses; that is no error.
    const int result = jack_connect(client_, *name, mine);
    if (result == 0 || result == EEXIST) {
      logf("MIDI source connected: %s\n", *name);
      ++connected;
    }
  }
  jack_free(ports);
  return connected;
}

int JackMidiInput::process(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<JackMidiInput*>(arg);
  void* buffer = jack_port_get_buffer(self->port_, frames);
  const jack_nframes_t count = jack_midi_get_event_count(buffer);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) continue;
    midiMessage(*self->context_, {event.buffer, event.size});
  }
  return 0;
}

void JackMidiInput::portRegistered(jack_port_id_t, int registered, void* arg) {
  if (registered == 0) return;  // a port that goes away takes its connection along
  auto* self = static_cast<JackMidiInput*>(arg);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->newPorts_ = true;
  self->wake_.notify_one();
}

void JackMidiInput::serverGone(void* arg) {
  auto* self = static_cast<JackMidiInput*>(arg);
  self->serverGone_.store(true, std::memory_order_release);
}

void JackMidiInput::connectLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    wake_.wait(lock, [this] { return newPorts_ || quit_; });
    if (quit_) break;
    newPorts_ = false;
    lock.unlock();
    connectAll();
    lock.lock();
  }
}

}  // namespace qelp
