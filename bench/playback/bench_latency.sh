#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Request-to-sound latency and underruns, on servers of its own: a JACK dummy
# server at 48 kHz with periods of 64, 128 and 256 frames (the goal: every
# Note On heard within 2 periods and 1 frame), a minute of playing at 64
# frames beside a minute of the same server without qelp (the goal: no xrun
# on an idle machine), then a PulseAudio null sink at qelp's default
# setting, and the JACK cases once more on PipeWire's own servers when they
# are installed. Run it on a machine with nothing else to do: the dummy
# driver's timer itself misses periods on a busy one, which the baseline
# shows.
#   bench/playback/bench_latency.sh BENCH_LATENCY [NOTES] [UNDERRUN_SECONDS]
set -euo pipefail
bench=$1 notes=${2:-20} underrun_seconds=${3:-60}

work=$(mktemp -d)
export HOME=$work
# One name at every run: JACK's registry of 8 servers frees a dead server's
# entry only when a server of the same name starts (tests/e2e/midi_jack.sh).
export JACK_DEFAULT_SERVER="qelp_bench_latency"
export JACK_NO_AUDIO_RESERVATION=1
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
jack_pid='' pulse_pid=''
stop_jack() {
  if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi
  jack_pid=''
}
source "$(dirname "$0")/../../tests/e2e/pipewire_servers.sh"
cleanup() {
  stop_jack
  stop_pipewire
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_jack() {
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$1" </dev/null >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  if ! jack_wait -w -t 10 >/dev/null 2>&1; then cat "$work/jackd.log" >&2; exit 1; fi
}

for period in 64 128 256; do
  start_jack "$period"
  "$bench" jack-note "$notes" 2>/dev/null
  stop_jack
done
start_jack 64
"$bench" jack-baseline "$underrun_seconds" 2>/dev/null
"$bench" jack-underruns "$underrun_seconds" 2>/dev/null
stop_jack

pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=qelp_test format=float32le rate=48000 channels=1 norewinds=1" \
  </dev/null >"$work/pulse.log" 2>&1 &
pulse_pid=$!
deadline=$((SECONDS + 10))
until pactl info >/dev/null 2>&1; do
  [ $SECONDS -lt $deadline ] || { echo "PulseAudio did not start" >&2; exit 1; }
  sleep 0.02
done
"$bench" pulse "$notes" 2>/dev/null
kill "$pulse_pid" 2>/dev/null || true
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=''

if command -v pipewire >/dev/null && command -v pw-jack >/dev/null; then
  mkdir "$work/pipewire"
  start_pipewire "$work/pipewire" 2
  echo "PipeWire:"
  for period in 64 128 256; do
    PIPEWIRE_QUANTUM=$period/48000 pw-jack "$bench" jack-note "$notes" 2>/dev/null
  done
  PIPEWIRE_QUANTUM=64/48000 pw-jack "$bench" jack-baseline "$underrun_seconds" 2>/dev/null
  PIPEWIRE_QUANTUM=64/48000 pw-jack "$bench" jack-underruns "$underrun_seconds" 2>/dev/null
fi
