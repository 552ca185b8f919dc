#!/usr/bin/env bash
# The real window end to end: open a sound through the open dialog, play it
# with Space into a PulseAudio null sink, check what came out and what the
# meter showed, and quit by keyboard.
#
# Usage: window_play_e2e.sh QELP_BINARY CHECKS_BINARY
# Starts its own Xvfb (on a display number of its own) and PulseAudio server,
# and stops both on exit.
set -euo pipefail

qelp=${1:?usage: $0 QELP_BINARY CHECKS_BINARY}
checks=${2:?usage: $0 QELP_BINARY CHECKS_BINARY}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()

cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ $status -ne 0 && -n ${QELP_E2E_KEEP:-} ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then import -window root "$work/failure.png" 2>/dev/null || true; fi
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

# A display number nobody holds.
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

pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=qelp_test format=float32le rate=48000 channels=1 norewinds=1" \
  >"$work/pulse.log" 2>&1 &
pids+=($!)
wait_for 100 pactl info || fail "PulseAudio did not start"
pactl set-default-sink qelp_test

# Three seconds of a 440 Hz sine at 0.95, raw floats: loud enough that the
# meter's hot part shows.
sound="$work/tone.raw"
sox -n -r 48000 -c 1 -t f32 "$sound" synth 3 sine 440 vol 0.95

# The window remembers its recent files and folders: in this run's folder,
# not the user's settings.
XDG_CONFIG_HOME="$work/config" "$qelp" >"$work/qelp.log" 2>&1 &
qelp_pid=$!
pids+=("$qelp_pid")

window=$(xdotool search --sync --onlyvisible --name '^qelp' | head -n 1)
[[ -n $window ]] || fail "the window did not appear"
xdotool windowfocus --sync "$window"

# Open: Ctrl+O, the full path into the file name field, Enter. The dialog's
# window can be mapped a moment before its name field takes the keyboard; on
# a slow (sanitizer) build the first keys may then be lost, so a dialog that
# is still open after Enter is closed and the command given once more.
open_by_keyboard() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+o
  dialog=$(xdotool search --sync --onlyvisible --name '^Open$' | head -n 1)
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 5 "$sound"
  xdotool key Return
  wait_for 50 bash -c "xdotool getwindowname $window | grep -q tone.raw" && return 0
  # The name field's completer may have taken that Enter for itself: a
  # dialog still open gets one more.
  if xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; then
    xdotool windowfocus --sync "$dialog"
    xdotool key Return
  fi
  wait_for 50 bash -c "xdotool getwindowname $window | grep -q tone.raw"
}
# A dialog left open by a try whose keys were lost is closed before the next.
close_stale_dialog() {
  local stale
  stale=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -n 1 || true)
  if [[ -n $stale ]]; then
    xdotool windowfocus --sync "$stale"
    xdotool key Escape
  fi
}
opened=false
for try in 1 2 3; do
  if open_by_keyboard; then
    opened=true
    break
  fi
  echo "the open dialog missed the typed path (try $try)" >&2
  close_stale_dialog
done
$opened || fail "the window title does not name the opened file: $(xdotool getwindowname "$window")"

recorded="$work/recorded.f32"
parec -d qelp_test.monitor --format=float32le --rate=48000 --channels=1 --raw \
  --latency-msec=20 >"$recorded" &
parec_pid=$!
pids+=("$parec_pid")
wait_for 50 bash -c "pactl list short source-outputs | grep -q ." || fail "parec did not connect"

# The monitor records nothing while the sink is idle, so the recording grows
# only while sound plays: at 48 kHz, 192000 bytes a second.
recorded_at_least() { [[ $(stat -c %s "$recorded") -ge $1 ]]; }

xdotool windowfocus --sync "$window"
xdotool key space
# While the sound plays, the meter shows its level.
wait_for 50 recorded_at_least 96000 || fail "nothing is playing"
import -window root "$work/screen.png"
if [[ -n ${QELP_E2E_SCREENSHOT:-} ]]; then cp "$work/screen.png" "$QELP_E2E_SCREENSHOT"; fi

# The whole three seconds (less the last buffer's worth the player never plays).
wait_for 80 recorded_at_least 560000 || fail "the sound stopped early"
kill "$parec_pid"
wait "$parec_pid" 2>/dev/null || true

"$checks" sound "$work/recorded.f32" ||
  fail "no sound came out of the sink"

convert "$work/screen.png" -depth 8 "rgb:$work/screen.rgb"
read -r width height < <(identify -format '%w %h\n' "$work/screen.png")
"$checks" meter "$work/screen.rgb" "$width" "$height" ||
  fail "the meter's colours are not on the screen"

# Quit by keyboard; the process must end by itself.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for ((i = 0; i < 50; i++)); do
  kill -0 "$qelp_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$qelp_pid" 2>/dev/null; then
  fail "qelp did not quit"
fi
status=0
wait "$qelp_pid" || status=$?
[[ $status -eq 0 ]] || fail "qelp exited with status $status: $(cat "$work/qelp.log")"
echo "window e2e: OK"
