#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# qelp-batch's bash completion, sourced from the installed file and called as
# bash calls it: COMP_WORDS and COMP_CWORD set, the replies read from
# COMPREPLY. Each case is the words of a command line, the last one being the
# word under the cursor, and the replies expected, sorted.
# usage: bash_completion.sh COMPLETION_FILE
set -euo pipefail
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
# A copy, so that what the stand-in compopt records lands beside it.
cp "$1" "$dir/completion"
script="$dir/completion"
touch "$dir/take.raw" "$dir/tone.caf" "$dir/voice.aif"
mkdir "$dir/takes"

# The replies to one command line, one a line, sorted. compopt only works
# while bash completes; here it stands in and records what it was asked.
replies() {
  (cd "$dir" && bash --norc --noprofile -c '
    compopt() { echo "compopt $*" >>"$0.compopt"; }
    source "$0"
    COMP_WORDS=("${@}")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="${*}"
    COMP_POINT=${#COMP_LINE}
    _qelp_batch qelp-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' "$script" qelp-batch "$@")
}

status=0
check() {  # expected replies (space-separated, sorted in the C locale), then the words after qelp-batch
  local expected="$1" got
  shift
  got="$(replies "$@" | paste -sd ' ')"
  if [ "$got" != "$expected" ]; then
    echo "qelp-batch $* <TAB>: expected '$expected', got '$got'" >&2
    status=1
  fi
}

# Options, before INFILE only.
check "--rate" --ra
check "--channel --frames --help --info --no-dither --normalize --rate --swap --verbose --version" --
check "--channel --frames --help --info --no-dither --normalize --rate --swap --verbose --version -b -e -h -t -v" -
check "--frames" --fr
check "" --frames ""
check "" --frames 1
check "--swap" --frames 128 --sw
check "take.raw takes tone.caf" --frames 128 t
check "usb" --frames 128 in out u
check "--swap" --normalize --sw
check "" --rate ""
check "" --rate 4
check "--version" --rate 44100 --vers
# File names for INFILE and OUTFILE, whatever their extension; "-" and "-n"
# are file names too.
check "take.raw takes tone.caf" t
check "voice.aif" --swap take.raw v
check "take.raw takes tone.caf" -- t
check "" -- --ra
check "tone.caf" - to
# OUTFILE's type and encoding: between INFILE and OUTFILE, and -b, -e and
# --no-dither before INFILE too.
check "16 24 32" -b ""
check "float" -e f
check "take.raw takes tone.caf" -b 24 t
check "--no-dither" take.raw --
check "flac" take.raw -t fl
check "aif aifc aiff" take.raw -t ai
check "signed" take.raw -t wav -e s
check "take.raw takes tone.caf" take.raw -t wav -b 24 --no-dither t
check "usb" take.raw -t wav -b 24 out.wav u
# Steps once both files are named.
# The types after -t: the input's before INFILE, the output's before OUTFILE;
# --channel's choices; a file name after them.
check "flac" -t f
check "aif aifc aiff" -t ai
check "raw rf64" --rate 8000 -t r
check "mix" --channel m
check "take.raw takes tone.caf" -t wav t
check "take.raw takes tone.caf" --channel 2 t
check "ogg opus" in.wav -t o
check "take.raw takes tone.caf" in.wav -t flac t
check "usb" in.wav -t flac out u
# Steps once both files are named.
check "usb" in out u
check "am gain hd info loudness lsb norm play pm resample revert usb" in out ""
check "usb" in -n u
check "usb" -- --odd out u
check "resample revert" in out usb 300 1 re
check "play pm" --rate 44100 in out am 1 2 p
check "hd" in out resample 2 h
check "info" in out resample 2 i
check "am" in out pm 300 1 8 a
# play's SECONDS is optional: the word after it may be a step or a number.
check "usb" in out play u
check "usb" in out play 2 u
check "resample revert" in out play 0.5 revert play r
# norm's DBFS is optional too; gain and loudness take one number.
check "usb" in out norm u
check "usb" in out norm -1 u
check "loudness" in out norm -0.5 gain 3 lo
check "" in out gain ""
check "" in out loudness ""
check "resample revert" in out loudness -23 re
# Arguments: HARM's choices after hd, nothing for a number.
check "2 2+4 4 none" in out hd ""
check "2 2+4" in out hd 2
check "none" in out hd n
check "" in out hd 2 ""
check "" in out usb 300 ""
check "" in out resample ""
check "revert" in out hd 2+4 10 1 0.5 1 0 0.1 0.2 rev

# File names are completed as file names (a slash after a folder, quoting).
rm -f "$script.compopt"
replies t >"$dir/replies"
if [ "$(cat "$dir/completion.compopt" 2>&1)" != "compopt -o filenames" ]; then
  echo "file names are not completed with -o filenames" >&2
  status=1
fi
exit "$status"
