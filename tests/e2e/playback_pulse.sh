#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qelp-batch plays a tone into a PulseAudio null sink; the sink's monitor is
# recorded and checked: fade-in over the first call, the tone itself, the
# fade-out over one call, silence after it.
#
#   playback_pulse.sh QELP_BATCH CHECKER FRAMES SOUND_SECONDS FADE_MIN FADE_MAX [PLAY_SECONDS]
#
# FRAMES is qelp-batch's --frames (the call, and so the fades, at 48 kHz);
# FADE_MIN/FADE_MAX bound the frame at which the fade-out must start.
# With QELP_E2E_SERVER=pipewire the sink is PipeWire's, served to qelp by
# pipewire-pulse (pipewire_servers.sh), instead of PulseAudio's own.
set -euo pipefail
qelp_batch=$1 checker=$2 frames=$3 sound_seconds=$4 fade_min=$5 fade_max=$6 play_seconds=${7:-}

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME=$work  # PulseAudio keeps its cookie and state under HOME
# Under AddressSanitizer: libpulse keeps a few small blocks to the end.
printf 'leak:libpulse.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
pulse_pid='' parec_pid=''
server=${QELP_E2E_SERVER:-pulseaudio}
source "$(dirname "$0")/pipewire_servers.sh"
cleanup() {
  [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null && wait "$parec_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  stop_pipewire
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command succeeds, up to ten seconds.
wait_for() {
  local deadline=$((SECONDS + 10))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then echo "timed out waiting for: $*" >&2; return 1; fi
    sleep 0.02
  done
}

if [ "$server" = pipewire ]; then
  start_pipewire "$work" 1
else
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=qelp_test format=float32le rate=48000 channels=1 norewinds=1" \
    </dev/null >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  wait_for pactl info
fi

sox -n -r 48000 -c 1 -b 32 -e floating-point -t raw "$work/tone.raw" \
  synth "$sound_seconds" sine 440 vol 0.5

parec -d qelp_test.monitor --format=float32le --rate=48000 --channels=1 --raw \
  --latency-msec=20 >"$work/recording.raw" 2>"$work/parec.log" &
parec_pid=$!
source_output_present() { [ -n "$(pactl list short source-outputs)" ]; }
wait_for source_output_present

"$qelp_batch" -v --frames "$frames" "$work/tone.raw" -n play $play_seconds 2>"$work/batch.log" || {
  cat "$work/batch.log" >&2
  exit 1
}
grep -v '^ALSA lib' "$work/batch.log" || true

# The monitor keeps recording while the sink runs; the playback is complete
# in the file once a tenth of a second more than the sound has arrived.
sound_bytes=$(stat -c %s "$work/tone.raw")
recorded_enough() { [ "$(stat -c %s "$work/recording.raw")" -ge $((sound_bytes + 19200)) ]; }
recorded_quiet() {  # or the sink has gone idle and nothing more comes
  local before
  before=$(stat -c %s "$work/recording.raw")
  sleep 0.3
  [ "$(stat -c %s "$work/recording.raw")" -eq "$before" ]
}
complete() { recorded_enough || recorded_quiet; }
wait_for complete

"$checker" "$work/recording.raw" "$work/tone.raw" "$frames" "$fade_min" "$fade_max"
