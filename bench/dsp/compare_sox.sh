#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times whole processes on one raw file of 32-bit floats at 48000 Hz:
# qelp-batch against SoX, for resampling to twice the density (one octave
# down: SoX's "speed 0.5") and for the upper sideband (SoX's closest work, the
# 513-tap Hilbert transform). Each command runs three times; the fastest
# counts, since a shared machine only ever adds time. With --cores N both
# programs run on the same N cores (0 .. N-1, through taskset); without it,
# on every core. qelp's output must have the same bits however many cores it
# gets: each pinned result is compared with one from an unpinned run.
#
#   bench/dsp/compare_sox.sh [--cores N] [QELP_BATCH [SAMPLES]]
#
# QELP_BATCH defaults to build/release/src/cli/qelp-batch (what scripts/run builds),
# SAMPLES to 10000000.
set -euo pipefail

cores=""
if [[ "${1:-}" == "--cores" ]]; then
  cores="${2:-}"
  shift 2 || true
  if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]]; then
    echo "--cores takes a number of cores above 0" >&2
    exit 2
  fi
  if (( cores > $(nproc --all) )); then
    echo "this machine has $(nproc --all) cores, not $cores" >&2
    exit 2
  fi
  command -v taskset > /dev/null || { echo "taskset is not installed" >&2; exit 2; }
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
batch="${1:-$here/../../build/release/src/cli/qelp-batch}"
samples="${2:-10000000}"

# The command prefix that pins to the chosen cores (none: every core).
pin=()
if [[ -n "$cores" ]]; then pin=(taskset -c "0-$((cores - 1))"); fi

if [[ ! -x "$batch" ]]; then
  echo "qelp-batch not found at $batch (pass its path as the first argument)" >&2
  exit 2
fi
command -v sox > /dev/null || { echo "sox is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
in="$work/in.raw"
sox -n -r 48000 -c 1 -t f32 "$in" synth "${samples}s" sine 220 sine 1330 remix - gain -6

source "$(dirname "${BASH_SOURCE[0]}")/../lib/fastest.sh"

# compare NAME QELP_ARGS... -- SOX_ARGS...: qelp-batch writes $work/q.raw;
# both run pinned, then qelp once more on every core into another file.
compare() {
  local name="$1" qelp sox same
  shift
  local -a qelpArgs=() soxArgs=()
  while [[ "$1" != "--" ]]; do qelpArgs+=("$1"); shift; done
  shift
  soxArgs=("$@")
  qelp=$(fastest "${pin[@]}" "$batch" "${qelpArgs[@]}")
  sox=$(fastest "${pin[@]}" sox "${soxArgs[@]}")
  local -a freeArgs=("${qelpArgs[@]/#$work\/q.raw/$work/free.raw}")
  "$batch" "${freeArgs[@]}" > "$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
  if cmp -s "$work/q.raw" "$work/free.raw"; then same="same"; else same="DIFFERENT"; fi
  printf '%-12s %10s %10s %9.1fx  %s\n' "$name" "$qelp" "$sox" \
    "$(awk -v q="$qelp" -v s="$sox" 'BEGIN { print s / q }')" "$same"
  [[ "$same" == "same" ]] || status=1
}

status=0
echo "$samples samples, raw 32-bit float, 48000 Hz, ${cores:-all $(nproc)} cores"
printf '%-12s %10s %10s %10s  %s\n' "step" "qelp s" "sox s" "sox/qelp" "qelp bits vs every core"
compare "resample 2" \
  --rate 48000 "$in" "$work/q.raw" resample 2 -- \
  -t f32 -r 48000 -c 1 "$in" -t f32 "$work/s.raw" speed 0.5
compare "usb 300 1" \
  --rate 48000 "$in" "$work/q.raw" usb 300 1 -- \
  -t f32 -r 48000 -c 1 "$in" -t f32 "$work/s.raw" hilbert -n 513
exit "$status"
