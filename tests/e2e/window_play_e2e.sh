#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window end to end: open a sound from the command line, play it
# with Space into a PulseAudio null sink, check what came out, what the meter
# and the waveform showed; resample it by keyboard and revert, checking the
# waveform after each; quit by keyboard, discarding the change.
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

# Two seconds of a 440 Hz sine at 0.95, then a second of silence, raw floats:
# loud enough that the meter's hot part shows, and a part of the waveform
# where no colour may be.
sound="$work/tone.raw"
sox -n -r 48000 -c 1 -t f32 "$sound" synth 2 sine 440 vol 0.95 pad 0 1

title_of() { xdotool getwindowname "$window" 2>/dev/null; }
title_has() { [[ $(title_of) == *"$1"* ]]; }

# A raw RGB copy of the screen in $work/$1.rgb (and .png), with its size in
# $width and $height.
shoot() {
  import -window root "$work/$1.png"
  convert "$work/$1.png" -depth 8 "rgb:$work/$1.rgb"
  read -r width height < <(identify -format '%w %h\n' "$work/$1.png")
}

# The waveform at a stage. Its overview is built in the background and
# arrives a moment after the sound: fresh screenshots until the check holds.
waveform_shows() {
  local stage=$1
  for ((try = 0; try < 50; try++)); do
    shoot "waveform-$stage"
    if "$checks" waveform "$work/waveform-$stage.rgb" "$width" "$height" "$stage" \
      >"$work/waveform-$stage.txt" 2>&1; then
      cat "$work/waveform-$stage.txt"
      return 0
    fi
    sleep 0.1
  done
  cat "$work/waveform-$stage.txt" >&2
  return 1
}

# The window remembers its recent files and folders: in this run's folder,
# not the user's settings. qelp FILE opens the file once the window shows.
XDG_CONFIG_HOME="$work/config" "$qelp" "$sound" >"$work/qelp.log" 2>&1 &
qelp_pid=$!
pids+=("$qelp_pid")

window=$(xdotool search --sync --onlyvisible --name '^qelp' | head -n 1)
[[ -n $window ]] || fail "the window did not appear"
wait_for 100 title_has "tone.raw" || fail "the title does not name the file: $(title_of)"
xdotool windowfocus --sync "$window"

recorded="$work/recorded.f32"
parec -d qelp_test.monitor --format=float32le --rate=48000 --channels=1 --raw \
  --latency-msec=20 >"$recorded" &
parec_pid=$!
pids+=("$parec_pid")
wait_for 50 bash -c "pactl list short source-outputs | grep -q ." || fail "parec did not connect"

# The monitor records nothing while the sink is idle, so the recording grows
# only while sound plays: at 48 kHz, 192000 bytes a second.
recorded_at_least() { [[ $(stat -c %s "$recorded") -ge $1 ]]; }

# Space plays. A key lost to a window that is not yet focused is given once
# more.
play_by_keyboard() {
  xdotool windowfocus --sync "$window"
  xdotool key space
  wait_for 50 recorded_at_least 96000
}
play_by_keyboard || play_by_keyboard || fail "nothing is playing"
# While the sound plays, the meter shows its level.
shoot screen
if [[ -n ${QELP_E2E_SCREENSHOT:-} ]]; then cp "$work/screen.png" "$QELP_E2E_SCREENSHOT"; fi
"$checks" meter "$work/screen.rgb" "$width" "$height" ||
  fail "the meter's colours are not on the screen"

# The whole three seconds (less the last buffer's worth the player never plays).
wait_for 80 recorded_at_least 560000 || fail "the sound stopped early"
kill "$parec_pid"
wait "$parec_pid" 2>/dev/null || true
"$checks" sound "$work/recorded.f32" || fail "no sound came out of the sink"

waveform_shows loaded || fail "the waveform does not show the loaded sound"

# Resample by 0.5: Ctrl+R, the factor typed over the field's text, Enter.
# The sheet is mapped a moment before its field takes the keyboard, so a
# sheet still open after Enter gets the keys once more. The operation may
# finish after the sheet has gone: the title's unsaved mark tells.
sheet_open() { xdotool search --onlyvisible --name '^Resample$' >/dev/null 2>&1; }
resample_by_keyboard() {
  local sheet
  if ! sheet_open; then
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+r
  fi
  sheet=$(xdotool search --sync --onlyvisible --name '^Resample$' | head -n 1)
  xdotool windowfocus --sync "$sheet"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "0.5"
  xdotool key Return
  wait_for 100 title_has "tone.raw*"
}
resample_by_keyboard || resample_by_keyboard ||
  fail "the resample did not mark the sound changed: $(title_of)"
waveform_shows resampled || fail "the waveform does not show the resampled sound and its snapshot"

# Ctrl+Z exchanges the sound and the snapshot. A second Ctrl+Z would exchange
# them back, so it is given again only while the screen still shows the
# resampled sound.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+z
if ! waveform_shows reverted; then
  if "$checks" waveform "$work/waveform-reverted.rgb" "$width" "$height" resampled \
    >/dev/null 2>&1; then
    echo "the revert key was lost; once more" >&2
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+z
    waveform_shows reverted || fail "the waveform does not show the reverted sound"
  else
    fail "the waveform does not show the reverted sound"
  fi
fi

# Quit by keyboard: after the change the window asks whether to save, and D,
# Discard's mnemonic, answers it. A prompt that is still there (a key lost) is
# cancelled with Escape and the quit given again.
prompt_window() { xdotool search --onlyvisible --name '^qelp$' 2>/dev/null | head -n 1; }
qelp_ended() { ! kill -0 "$qelp_pid" 2>/dev/null; }
quit_by_keyboard() {
  local prompt
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+q
  prompt=$(xdotool search --sync --onlyvisible --name '^qelp$' | head -n 1)
  xdotool windowfocus --sync "$prompt"
  xdotool key d
  wait_for 50 qelp_ended && return 0
  prompt=$(prompt_window)
  if [[ -n $prompt ]]; then
    xdotool windowfocus --sync "$prompt"
    xdotool key Escape
  fi
  return 1
}
quit_by_keyboard || quit_by_keyboard || fail "qelp did not quit"
status=0
wait "$qelp_pid" || status=$?
[[ $status -eq 0 ]] || fail "qelp exited with status $status: $(cat "$work/qelp.log")"
echo "window e2e: OK"
