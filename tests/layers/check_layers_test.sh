#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-layers on the tree as it is (it must pass), then on a copy of
# src/ with one include planted a floor too high: it must fail and name the
# file, the line and the rule. The tree itself is never changed.
# usage: check_layers_test.sh SOURCE_ROOT
set -euo pipefail
root="$1"
script="$root/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$script" "$root"

fails_with() {  # file to plant in, the line planted, expected line of the report
  rm -rf "$work/src"
  cp -r "$root/src" "$work/src"
  # Line 2 of the copy: right after the SPDX line.
  awk -v planted="$2" '{ print } NR == 1 { print planted }' "$root/src/$1" >"$work/src/$1"
  local out status=0
  out="$("$script" "$work")" || status=$?
  if [ "$status" -ne 1 ]; then
    echo "FAIL: $1 with $2 passed (status $status)" >&2
    exit 1
  fi
  if ! grep -qxF "$3" <<<"$out"; then
    echo "FAIL: $1 with $2: expected the line" >&2
    echo "  $3" >&2
    echo "got:" >&2
    echo "$out" >&2
    exit 1
  fi
  echo "caught: $3"
}

fails_with dsp/gain.cpp '#include "commands/run_command.h"' \
  "src/dsp/gain.cpp:2: dsp may not include commands/run_command.h (dsp includes only: core dsp)"
fails_with core/log.h '#include "dsp/gain.h"' \
  "src/core/log.h:2: core may not include dsp/gain.h (core includes only: core)"
fails_with playback/playback.cpp '#include "ui/app_delegate.h"' \
  "src/playback/playback.cpp:2: playback may not include ui/app_delegate.h (playback includes only: core playback)"
fails_with commands/command_check.cpp '#include "cli/batch_plan.h"' \
  "src/commands/command_check.cpp:2: commands may not include cli/batch_plan.h (commands includes only: core dsp commands)"
fails_with files/import_file.cpp '#include "commands/command_params.h"' \
  "src/files/import_file.cpp:2: files may not include commands/command_params.h (files includes only: core files)"
fails_with cli/main.cpp '#include "ui/app_delegate.h"' \
  "src/cli/main.cpp:2: cli may not include ui/app_delegate.h (cli includes only: core dsp files playback commands cli)"
# An include written with spaces after the hash is an include all the same.
fails_with dsp/hilbert.h '  #  include "ui/main_window.h"' \
  "src/dsp/hilbert.h:2: dsp may not include ui/main_window.h (dsp includes only: core dsp)"
echo "check-layers catches every planted include"
