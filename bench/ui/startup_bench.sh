#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the window, from exec to the main window's first exposure.
# The goal: under 300 ms.
#
# Usage: startup_bench.sh QELP_BINARY [RUNS]
# Starts its own Xvfb and PulseAudio null sink (the output unit opens a real
# device, as on a desktop), runs qelp RUNS times with QELP_STARTUP_PROBE set
# (it prints its stage times at first exposure and quits), and reports the
# median and best of each stage. The baseline is the same binary exiting at
# once (no display): what loading the program and its libraries costs.
set -euo pipefail

qelp=${1:?usage: $0 QELP_BINARY [RUNS]}
runs=${2:-9}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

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
for n in $(seq 180 279); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=":$n"
    break
  fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for 100 env DISPLAY="$display" xdotool getdisplaygeometry || { echo "Xvfb did not start" >&2; exit 1; }
pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=qelp_bench format=float32le rate=48000 channels=1" \
  >/dev/null 2>&1 &
pids+=($!)
wait_for 100 pactl info || { echo "PulseAudio did not start" >&2; exit 1; }

now_ns() { date +%s%N; }

# One warm-up run fills the page cache; it is not counted.
DISPLAY=$display QELP_STARTUP_PROBE=1 "$qelp" >/dev/null 2>&1

: >"$work/runs"
for ((r = 0; r < runs; r++)); do
  start=$(now_ns)
  line=$(DISPLAY=$display QELP_STARTUP_PROBE=$(now_ns) "$qelp" 2>/dev/null | grep '^startup_ms')
  end=$(now_ns)
  baseline_start=$(now_ns)
  env -u DISPLAY -u WAYLAND_DISPLAY "$qelp" >/dev/null 2>&1 || true
  baseline_end=$(now_ns)
  echo "$line exec_to_exit $(((end - start) / 1000))e-3 baseline $(((baseline_end - baseline_start) / 1000))e-3" >>"$work/runs"
done

# Median and best of each stage.
summary() {
  local key=$1 label=$2
  awk -v key="$key" '{ for (i = 1; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$work/runs" |
    sort -g | awk -v label="$label" '
      { v[NR] = $1 }
      END {
        if (NR == 0) exit
        median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "  %-36s median %8.1f   best %8.1f\n", label, median, v[1]
        if (label ~ /from exec/) printf "%.1f\n", median > "/dev/stderr"
      }'
}
echo "qelp start-up over $runs runs (ms; stages from the start of main)"
summary application "QApplication made"
summary window "main window loaded"
summary launched "output, MIDI, state set up"
summary startup_ms "window first exposed"
summary from_exec "window first exposed, from exec" 2>"$work/shown"
summary exec_to_exit "exec to exit (incl. quit)"
summary baseline "baseline: exec to exit, no display"
shown=$(cat "$work/shown")
if awk -v s="$shown" 'BEGIN { exit !(s < 300) }'; then verdict=met; else verdict="NOT met"; fi
echo "  goal: first exposure under 300 ms from exec: $verdict ($shown ms)"
