#!/usr/bin/env bash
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

python3 - "$work/runs" "$runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
fields = {}
for row in rows:
    for name, value in zip(row[0::2], row[1::2]):
        fields.setdefault(name, []).append(float(value))
print(f"qelp start-up over {sys.argv[2]} runs (ms; stages from the start of main)")
labels = {
    "application": "QApplication made",
    "window": "main window loaded",
    "launched": "output, MIDI, state set up",
    "startup_ms": "window first exposed",
    "from_exec": "window first exposed, from exec",
    "exec_to_exit": "exec to exit (incl. quit)",
    "baseline": "baseline: exec to exit, no display",
}
for key in ["application", "window", "launched", "startup_ms", "from_exec", "exec_to_exit",
            "baseline"]:
    v = fields.get(key, [])
    if v:
        print(f"  {labels[key]:36s} median {statistics.median(v):8.1f}   best {min(v):8.1f}")
shown = statistics.median(fields["from_exec"])
print(f"  goal: first exposure under 300 ms: {'met' if shown < 300 else 'NOT met'} ({shown:.1f} ms)")
PY
