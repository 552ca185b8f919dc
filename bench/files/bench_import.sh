#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Import against SoX: a 10-minute 44100 Hz stereo 24-bit WAV and FLAC made
# into 48000 Hz mono 32-bit floats, by `qelp-batch --rate 48000 IN OUT.raw`
# (decode, mix, libsoxr's very high quality conversion) and by
# `sox IN -r 48000 -c 1 -t f32 OUT`, both pinned to cores 0 and 1. Each
# command runs three times; the fastest counts, since a shared machine only
# ever adds time. Then qelp-batch's peak resident memory against what the
# import must hold: the converted mono floats, plus one block of the file.
#
#   bench/files/bench_import.sh [QELP_BATCH [SECONDS]]
#
# QELP_BATCH defaults to build/release/src/cli/qelp-batch, SECONDS to 600.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
batch="${1:-$here/../../build/release/src/cli/qelp-batch}"
seconds="${2:-600}"
if [[ ! -x "$batch" ]]; then
  echo "qelp-batch not found at $batch (pass its path as the first argument)" >&2
  exit 2
fi
for tool in sox taskset /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
if (( $(nproc --all) < 2 )); then
  echo "this machine has fewer than 2 cores" >&2
  exit 2
fi
pin=(taskset -c 0,1)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 24 "$work/in.wav" synth "$seconds" sine 220 sine 1330 gain -6
sox "$work/in.wav" "$work/in.flac"

source "$(dirname "${BASH_SOURCE[0]}")/../lib/fastest.sh"

# Peak resident memory of a command, in MiB.
peak_mib() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null 2>&1
  awk '{ printf "%.1f", $1 / 1024 }' "$work/rss"
}

status=0
echo "${seconds} s of 44100 Hz stereo 24-bit into 48000 Hz mono floats, cores 0 and 1"
printf '%-6s %10s %10s %10s\n' "input" "qelp s" "sox s" "sox/qelp"
for kind in wav flac; do
  in="$work/in.$kind"
  qelp=$(fastest "${pin[@]}" "$batch" --rate 48000 "$in" "$work/q.raw")
  sox=$(fastest "${pin[@]}" sox "$in" -r 48000 -c 1 -t f32 "$work/s.raw")
  printf '%-6s %10s %10s %9.2fx\n' "$kind" "$qelp" "$sox" \
    "$(awk -v q="$qelp" -v s="$sox" 'BEGIN { print s / q }')"
  if [[ $(stat -c %s "$work/q.raw") -ne $(stat -c %s "$work/s.raw") ]]; then
    echo "  lengths differ: qelp $(stat -c %s "$work/q.raw") bytes, sox $(stat -c %s "$work/s.raw")" >&2
  fi
done

# Memory: the run's floats are 48000 * SECONDS * 4 bytes; a block of the file
# as floats is 65536 frames * 2 channels * 4 bytes (0.5 MiB). The interleaved
# file as floats would be 44100 * SECONDS * 2 * 4 bytes. The process's own
# start-up (libraries, the output device left closed) is measured on a
# one-second file and taken off.
sox -n -r 44100 -c 2 -b 24 "$work/small.wav" synth 1 sine 220
base=$(peak_mib "$batch" --rate 48000 "$work/small.wav" "$work/q.raw")
floats=$(awk -v s="$seconds" 'BEGIN { printf "%.1f", 48000 * s * 4 / 1048576 }')
interleaved=$(awk -v s="$seconds" 'BEGIN { printf "%.1f", 44100 * s * 2 * 4 / 1048576 }')
echo
echo "peak memory (MiB): mono floats at 48000 Hz $floats, the interleaved file as floats" \
  "$interleaved, start-up $base"
printf '%-6s %10s %14s %16s\n' "input" "peak RSS" "RSS - start-up" "over the floats"
for kind in wav flac; do
  rss=$(peak_mib "$batch" --rate 48000 "$work/in.$kind" "$work/q.raw")
  grown=$(awk -v r="$rss" -v b="$base" 'BEGIN { printf "%.1f", r - b }')
  over=$(awk -v g="$grown" -v f="$floats" 'BEGIN { printf "%.1f", g - f }')
  printf '%-6s %10s %14s %16s\n' "$kind" "$rss" "$grown" "$over"
  # The bound: the floats and a few MiB (a block, the converter's state);
  # never the interleaved file.
  if awk -v g="$grown" -v f="$floats" 'BEGIN { exit !(g > f + 16) }'; then
    echo "  $kind: more than the floats and 16 MiB" >&2
    status=1
  fi
done
sox_rss=$(peak_mib sox "$work/in.wav" -r 48000 -c 1 -t f32 "$work/s.raw")
echo "sox's peak RSS on the WAV, for comparison: $sox_rss MiB"
exit "$status"
