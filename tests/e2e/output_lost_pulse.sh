#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qelp-batch when the sound server goes away: a PulseAudio server killed
# while a 10 s tone plays (once 1.9 s of it have reached the sink's monitor)
# makes the play step fail, naming the moment; RtAudio's own lines stay out
# of standard error. With no server at all the step plays silently and says
# so, without --verbose. Then a server started again plays the tone.
#   output_lost_pulse.sh QELP_BATCH CHECKER
set -euo pipefail
qelp_batch=$1 checker=$2

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Nothing but the test's own servers: no JACK server of this name exists.
export JACK_DEFAULT_SERVER="qelp_e2e_none_$$"
printf 'leak:libpulse.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
pulse_pid='' parec_pid='' batch_pid=''
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$batch_pid"
  stop "$parec_pid"
  stop "$pulse_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wait_for() {
  local deadline=$((SECONDS + 10))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then echo "timed out waiting for: $*" >&2; return 1; fi
    sleep 0.02
  done
}
start_pulse() {
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=qelp_test format=float32le rate=48000 channels=1" \
    </dev/null >>"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  wait_for pactl info
}

sox -n -r 48000 -c 1 -b 32 -e floating-point -t raw "$work/tone10.raw" synth 10 sine 440 vol 0.5
sox -n -r 48000 -c 1 -b 32 -e floating-point -t raw "$work/tone.raw" synth 0.5 sine 440 vol 0.5

# 1. The server dies during the play.
start_pulse
parec -d qelp_test.monitor --format=float32le --rate=48000 --channels=1 --raw \
  --latency-msec=20 >"$work/recording.raw" 2>/dev/null &
parec_pid=$!
wait_for bash -c '[ -n "$(pactl list short source-outputs)" ]'
status=0
"$qelp_batch" ${QELP_E2E_VERBOSE:+-v} "$work/tone10.raw" -n play 2>"$work/lost.err" &
batch_pid=$!
# 1.9 s of sound heard at the monitor, counted from the tone's first sample
# (the sink records silence before it).
wait_for "$checker" --heard "$work/recording.raw" 1.9 || fail "the tone did not reach the sink"
kill "$pulse_pid"
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=''
wait "$batch_pid" || status=$?
batch_pid=''
stop "$parec_pid"
parec_pid=''
cat "$work/lost.err"
[ "$status" -eq 1 ] || fail "qelp-batch exited with $status after losing its output"
line=$(grep -E '^qelp-batch: play: output lost at [0-9]+\.[0-9] s of 10\.0 s$' "$work/lost.err") ||
  fail "no message naming the moment of the loss"
at=$(sed -E 's/.* at ([0-9.]+) s .*/\1/' <<<"$line")
# What had been heard, and at most the device's buffers and the kill's
# latency beyond it.
awk -v at="$at" 'BEGIN { exit !(at >= 1.8 && at <= 3.0) }' ||
  fail "the moment named, $at s, is not when the server went away (about 1.9 s in)"
[ "$(wc -l <"$work/lost.err")" -eq 1 ] || fail "more than the one message on standard error"

# 2. No server at all: silent, and said without --verbose.
PULSE_SERVER="unix:$work/no-server" "$qelp_batch" "$work/tone.raw" -n play 2>"$work/silent.err" ||
  fail "a silent play failed: $(cat "$work/silent.err")"
cat "$work/silent.err"
if [ -e /proc/asound/cards ] && grep -q '^ *[0-9]' /proc/asound/cards; then
  echo "this machine has a sound card: the silent case is not checked"
else
  [ "$(cat "$work/silent.err")" = "No audio output device: playback is silent" ] ||
    fail "the silent output is not said exactly once"
fi

# 3. A server again: the tone plays, and nothing is said.
start_pulse
"$qelp_batch" "$work/tone.raw" -n play 2>"$work/back.err" || fail "no play on the server started again"
[ ! -s "$work/back.err" ] || fail "unexpected output: $(cat "$work/back.err")"
echo "output lost and found: OK ($line)"
