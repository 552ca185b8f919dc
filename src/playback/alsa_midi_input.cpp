// SPDX-License-Identifier: MIT
#include "playback/alsa_midi_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/log.h"

namespace qelp {
namespace {

// Subscribes one port to the readable ports of other sequencer clients and passes what they send
// to midiMessage as MIDI bytes. open prepares the client, port, decoder and eventfd, connects the
// ports already there and starts the thread last. From then on run waits for events and handle
// connects new ports or decodes messages. The handles are shared without a lock, so open must be
// done with them before the thread starts, and the destructor joins it before freeing them.
constexpr unsigned int kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

}  // namespace

AlsaMidiInput::~AlsaMidiInput() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // The thread polls without a timeout, so this write is what wakes it; without it the join
    // could wait forever.
    [[maybe_unused]] const ssize_t written = ::write(quitFd_, &one, sizeof one);
    thread_.join();
  }
  // open may have stopped part way, so each resource is released only if it was obtained.
  if (quitFd_ >= 0) ::close(quitFd_);
  if (decoder_ != nullptr) snd_midi_event_free(decoder_);
  if (seq_ != nullptr) snd_seq_close(seq_);
}

AlsaMidiInput::Opened AlsaMidiInput::open(const char* clientName, const char* portName,
                                          MidiReadContext* context) {
  context_ = context;
  // Non-blocking, so that run's inner loop ends when the queue is empty and returns to the poll
  // that also watches quitFd_.
  if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
    seq_ = nullptr;
    return Opened::kNoSequencer;
  }
  if (snd_seq_set_client_name(seq_, clientName) < 0) return Opened::kClientRefused;
  client_ = snd_seq_client_id(seq_);
  port_ = snd_seq_create_simple_port(
      seq_, portName, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port_ < 0) return Opened::kPortRefused;
  if (snd_midi_event_new(256, &decoder_) < 0) {
    decoder_ = nullptr;
    return Opened::kPortRefused;
  }
  snd_midi_event_no_status(decoder_, 1);  // every message with its status byte
  quitFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (quitFd_ < 0) return Opened::kPortRefused;

  // The announcements of ports that start, then the ports there are now.
  if (snd_seq_connect_from(seq_, port_, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
    logf("ALSA sequencer: no announcements; sources that appear later are not connected\n");
  }
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_port_info_t* portInfo = nullptr;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  // -1 makes the query begin with the first client. Scanning after subscribing to the
  // announcements leaves no gap: a port that starts in between may turn up twice, which
  // connectFrom tolerates, but is not missed.
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
    const int client = snd_seq_client_info_get_client(clientInfo);
    snd_seq_port_info_set_client(portInfo, client);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
      if (connectFrom(client, snd_seq_port_info_get_port(portInfo))) ++sourcesAtOpen_;
    }
  }
  thread_ = std::thread([this] { run(); });
  return Opened::kOpen;
}

bool AlsaMidiInput::connectFrom(int client, int port) {
  if (client == client_ || client == SND_SEQ_CLIENT_SYSTEM) return false;
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  if (snd_seq_get_any_port_info(seq_, client, port, info) < 0) return false;  // gone already
  // Both bits are required, so the masked value is compared with the whole mask; a test for
  // non-zero would accept a port with just one of them.
  if ((snd_seq_port_info_get_capability(info) & kReadable) != kReadable) return false;
  if ((snd_seq_port_info_get_capability(info) & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) return false;
  const int result = snd_seq_connect_from(seq_, port_, client, port);
  if (result < 0 && result != -EBUSY) return false;  // EBUSY: connected already
  logf("MIDI source connected: %s (%d:%d)\n", snd_seq_port_info_get_name(info), client, port);
  return true;
}

void AlsaMidiInput::run() {
  const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
  // One entry more than the sequencer needs; the last is the eventfd, which fds.back() reads
  // below.
  std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
  snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned int>(count), POLLIN);
  fds[static_cast<size_t>(count)] = pollfd{quitFd_, POLLIN, 0};
  for (;;) {
    // An interrupted poll carries on: the quit entry still holds no POLLIN from the round before,
    // and the read below finds what there is, if anything.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    // Checked before the events, so messages still queued at shutdown are dropped.
    if ((fds.back().revents & POLLIN) != 0) return;
    snd_seq_event_t* event = nullptr;
    // Everything that has arrived; -EAGAIN once it is all read.
    while (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) handle(*event);
  }
}

void AlsaMidiInput::handle(const snd_seq_event_t& event) {
  switch (event.type) {
    case SND_SEQ_EVENT_PORT_START:
      connectFrom(event.data.addr.client, event.data.addr.port);
      return;
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE:
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_SUBSCRIBED:
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
      return;  // a source that goes away takes its connection with it
    default:
      break;
  }
  std::array<uint8_t, 16> bytes;
  // A message longer than this (SysEx) fails to decode here; only the first
  // three bytes of a message would count anyway.
  const long n =
      snd_midi_event_decode(decoder_, bytes.data(), static_cast<long>(bytes.size()), &event);
  // Clears what the decoder remembers of this event, also after a failure, so it cannot affect the
  // next one.
  snd_midi_event_reset_decode(decoder_);
  // Negative when the event has no MIDI form or does not fit in the 16 bytes.
  if (n <= 0) return;
  midiMessage(*context_, {bytes.data(), static_cast<size_t>(n)});
}

}  // namespace qelp
