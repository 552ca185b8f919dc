#!/usr/bin/env bash
# Runs the JACK MIDI trigger test program against its own JACK dummy server.
#   midi_jack.sh PROGRAM
set -euo pipefail
program=$1

work=$(mktemp -d)
export HOME=$work
# A server of our own name: other JACK servers on the machine stay untouched.
export JACK_DEFAULT_SERVER="qelp_e2e_$$"
export JACK_NO_AUDIO_RESERVATION=1
jack_pid=''
cleanup() {
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 </dev/null >"$work/jackd.log" 2>&1 &
jack_pid=$!
if ! jack_wait -w -t 10 >/dev/null; then
  cat "$work/jackd.log" >&2
  exit 1
fi

"$program"
