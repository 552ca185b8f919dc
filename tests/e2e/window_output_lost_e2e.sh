#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window when its sound server goes away and comes back: qelp plays a
# 10 s tone with Space into a PulseAudio null sink; the server is killed
# while it plays. The window lives on and says in its status line when the
# output was lost; Space then plays silently and says so. A server started
# again is found while the window is idle, and Space plays through it.
# What the status line says is read from the window's log (-v), where every
# notice it shows is written too.
#
# Usage: window_output_lost_e2e.sh QELP_BINARY CHECKER
set -euo pipefail

qelp=${1:?usage: $0 QELP_BINARY CHECKER}
checker=${2:?usage: $0 QELP_BINARY CHECKER}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run" HOME=$work
mkdir -m 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="qelp_e2e_none_$$"
pids=() pulse_pid='' parec_pid=''

stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  local status=$?
  stop "$parec_pid"
  stop "$pulse_pid"
  for pid in "${pids[@]}"; do stop "$pid"; done
  if [[ $status -ne 0 && -n ${QELP_E2E_KEEP:-} ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/qelp.log" ] && grep -i "audio\|notice\|lost" "$work/qelp.log" >&2
  exit 1
}
# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

display=""
for n in $(seq 80 179); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=":$n"
    break
  fi
done
[[ -n $display ]] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 100 xdotool getdisplaygeometry || fail "Xvfb did not start"

start_pulse() {
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=qelp_test format=float32le rate=48000 channels=1" \
    >>"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  wait_for 100 pactl info || fail "PulseAudio did not start"
}
record() {
  : >"$work/recording.raw"
  parec -d qelp_test.monitor --format=float32le --rate=48000 --channels=1 --raw \
    --latency-msec=20 >"$work/recording.raw" 2>/dev/null &
  parec_pid=$!
  wait_for 50 bash -c '[ -n "$(pactl list short source-outputs)" ]' || fail "parec did not connect"
}
said() { grep -q -- "$1" "$work/qelp.log"; }
said_line() { grep -qx -- "$1" "$work/qelp.log"; }
press_space() {
  xdotool windowfocus --sync "$window"
  xdotool key space
}

sox -n -r 48000 -c 1 -t f32 "$work/tone.raw" synth 10 sine 440 vol 0.5
start_pulse
XDG_CONFIG_HOME="$work/config" "$qelp" -v "$work/tone.raw" >"$work/qelp.log" 2>&1 &
qelp_pid=$!
pids+=("$qelp_pid")
window=$(xdotool search --sync --onlyvisible --name '^qelp' | head -n 1)
[[ -n $window ]] || fail "the window did not appear"
wait_for 100 bash -c "xdotool getwindowname $window | grep -q tone.raw" || fail "no sound loaded"

# Playing, then the server goes away.
record
press_space
wait_for 50 "$checker" --heard "$work/recording.raw" 0.5 || {
  press_space
  wait_for 50 "$checker" --heard "$work/recording.raw" 0.5
} || fail "nothing is playing"
stop "$parec_pid"
parec_pid=''
stop "$pulse_pid"
pulse_pid=''
wait_for 100 said "Audio output lost at [0-9.]* s of 10.0 s" ||
  fail "the window did not say that the output was lost"
said "silent until one is back" || fail "the window did not say that it is silent now"
kill -0 "$qelp_pid" || fail "the window did not survive the loss"

# No server: Space plays silently, and the window says so; Space stops it.
press_space
wait_for 50 said "No audio output device: playback is silent" ||
  fail "the window plays without saying that it is silent"
press_space

# A server again: found while the window is idle, and Space plays through it.
start_pulse
wait_for 100 said_line "Audio output: PulseAudio" || fail "the window did not find the server again"
record
press_space
wait_for 50 "$checker" --heard "$work/recording.raw" 0.5 || {
  press_space
  wait_for 50 "$checker" --heard "$work/recording.raw" 0.5
} || fail "nothing plays through the server started again"
press_space

grep -E "^(Audio output lost at|Audio output: PulseAudio$|No audio output)" "$work/qelp.log"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
wait_for 50 bash -c "! kill -0 $qelp_pid" || fail "qelp did not quit"
status=0
wait "$qelp_pid" || status=$?
[[ $status -eq 0 ]] || fail "qelp exited with status $status"
echo "window output lost and found: OK"
