#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times export against SoX on the same 2 cores (0 and 1, through taskset):
# ten minutes of raw 32-bit floats at 48000 Hz written as 24-bit FLAC, and as
# 16-bit WAV with dither (qelp's TPDF, SoX's default dither). Each command
# runs three times; the fastest counts, since a shared machine only ever adds
# time. The ratios come from one run; both outputs are checked with soxi for
# their type, depth and length.
#
#   bench/files/compare_sox_export.sh [QELP_BATCH [SECONDS]]
#
# QELP_BATCH defaults to build/release/src/cli/qelp-batch (what scripts/run builds),
# SECONDS to 600.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
batch="${1:-$here/../../build/release/src/cli/qelp-batch}"
seconds="${2:-600}"
if [[ ! -x "$batch" ]]; then
  echo "qelp-batch not found at $batch (pass its path as the first argument)" >&2
  exit 2
fi
for program in sox soxi taskset; do
  command -v "$program" > /dev/null || { echo "$program is not installed" >&2; exit 2; }
done
(( $(nproc --all) >= 2 )) || { echo "this needs 2 cores" >&2; exit 2; }
pin=(taskset -c 0,1)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
in="$work/in.raw"
# Below full scale, so that qelp-batch's load leaves it as it is.
sox -n -r 48000 -c 1 -t f32 "$in" synth "$seconds" sine 220 sine 1330 remix - gain -6
frames=$((seconds * 48000))

source "$(dirname "${BASH_SOURCE[0]}")/../lib/fastest.sh"

status=0
# check FILE ENCODING: soxi's encoding, 1 channel, 48000 Hz and every frame.
check() {
  local got
  got="$(soxi -e "$1")/$(soxi -c "$1")/$(soxi -r "$1")/$(soxi -s "$1")"
  if [[ "$got" != "$2/1/48000/$frames" ]]; then
    echo "$1: $got, not $2/1/48000/$frames" >&2
    status=1
  fi
}

# compare NAME EXTENSION BITS ENCODING
compare() {
  local name="$1" ext="$2" bits="$3" encoding="$4" qelp sox
  qelp=$(fastest "${pin[@]}" "$batch" "$in" -b "$bits" "$work/q.$ext")
  sox=$(fastest "${pin[@]}" sox -t f32 -r 48000 -c 1 "$in" -b "$bits" "$work/s.$ext")
  check "$work/q.$ext" "$encoding"
  check "$work/s.$ext" "$encoding"
  printf '%-22s %9s %9s %9.2fx\n' "$name" "$qelp" "$sox" \
    "$(awk -v q="$qelp" -v s="$sox" 'BEGIN { print s / q }')"
}

echo "$seconds s at 48000 Hz ($frames samples), both on cores 0 and 1"
printf '%-22s %9s %9s %10s\n' "export" "qelp s" "sox s" "sox/qelp"
compare "24-bit FLAC" flac 24 "FLAC"
compare "16-bit WAV, dither" wav 16 "Signed Integer PCM"
exit "$status"
