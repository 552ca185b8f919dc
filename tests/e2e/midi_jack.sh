#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the JACK MIDI trigger test program against its own JACK dummy server,
# or, with QELP_E2E_SERVER=pipewire, against PipeWire's JACK (pw-jack) with
# a stereo null sink as the playback device (pipewire_servers.sh). Both at
# 48 kHz in periods of 256 frames. On jackd the server is then shut down
# while the program plays: the program sees its output lost and ends
# cleanly.
#   midi_jack.sh PROGRAM
set -euo pipefail
program=$1

work=$(mktemp -d)
export HOME=$work
server=${QELP_E2E_SERVER:-jackd}
source "$(dirname "$0")/pipewire_servers.sh"
jack_pid='' program_pid=''
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi
  stop_pipewire
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$server" = pipewire ]; then
  start_pipewire "$work" 2
  PIPEWIRE_QUANTUM=256/48000 pw-jack "$program" 256
  exit
fi

# A server of our own name: other JACK servers on the machine stay untouched.
# The name is the same at every run: JACK's registry in /dev/shm has room for
# 8 servers and frees the entry of one that died without unregistering (this
# test kills its server while qelp is connected) only when a server of the
# same name starts; a name per run would fill it within a few runs ("Too many
# servers already active"). The end-to-end tests run one at a time.
export JACK_DEFAULT_SERVER="qelp_e2e_midi"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 </dev/null >"$work/jackd.log" 2>&1 &
jack_pid=$!
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
  cat "$work/jackd.log" >&2
  exit 1
fi

"$program" 256 --server-dies >"$work/out.txt" &
program_pid=$!
going() { grep -q "waiting for the server to go" "$work/out.txt"; }
deadline=$((SECONDS + 30))
until going || ! kill -0 "$program_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; do
  sleep 0.02
done
if going; then
  kill "$jack_pid"
  wait "$jack_pid" 2>/dev/null || true
  jack_pid=''
fi
status=0
wait "$program_pid" || status=$?
program_pid=''
cat "$work/out.txt"
exit "$status"
