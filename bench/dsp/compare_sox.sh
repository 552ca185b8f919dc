#!/usr/bin/env bash
# Times whole processes on one raw file of 32-bit floats at 48000 Hz:
# qelp-batch against SoX, for resampling to twice the density (one octave
# down: SoX's "speed 0.5") and for the upper sideband (SoX's closest work, the
# 513-tap Hilbert transform). Each command runs three times; the fastest
# counts, since a shared machine only ever adds time.
#
#   bench/dsp/compare_sox.sh [QELP_BATCH [SAMPLES]]
#
# QELP_BATCH defaults to build/release/src/cli/qelp-batch (what scripts/run builds),
# SAMPLES to 10000000.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
batch="${1:-$here/../../build/release/src/cli/qelp-batch}"
samples="${2:-10000000}"

if [[ ! -x "$batch" ]]; then
  echo "qelp-batch not found at $batch (pass its path as the first argument)" >&2
  exit 2
fi
command -v sox > /dev/null || { echo "sox is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
in="$work/in.raw"
sox -n -r 48000 -c 1 -t f32 "$in" synth "${samples}s" sine 220 sine 1330 remix - gain -6

# The fastest wall-clock time of three runs of the command, in seconds.
fastest() {
  local best="" start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    if ! "$@" > "$work/log" 2>&1; then
      echo "failed: $*" >&2
      cat "$work/log" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
  done
  echo "$best"
}

compare() {
  local name="$1" qelp sox
  shift
  local -a qelpCommand=() soxCommand=()
  while [[ "$1" != "--" ]]; do qelpCommand+=("$1"); shift; done
  shift
  soxCommand=("$@")
  qelp=$(fastest "${qelpCommand[@]}")
  sox=$(fastest "${soxCommand[@]}")
  printf '%-12s %10s %10s %9.1fx\n' "$name" "$qelp" "$sox" "$(awk -v q="$qelp" -v s="$sox" 'BEGIN { print s / q }')"
}

echo "$samples samples, raw 32-bit float, 48000 Hz"
printf '%-12s %10s %10s %10s\n' "step" "qelp s" "sox s" "sox/qelp"
compare "resample 2" \
  "$batch" --rate 48000 "$in" "$work/q.raw" resample 2 -- \
  sox -t f32 -r 48000 -c 1 "$in" -t f32 "$work/s.raw" speed 0.5
compare "usb 300 1" \
  "$batch" --rate 48000 "$in" "$work/q.raw" usb 300 1 -- \
  sox -t f32 -r 48000 -c 1 "$in" -t f32 "$work/s.raw" hilbert -n 513
