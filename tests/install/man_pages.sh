#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each installed manual page renders without a warning from groff, and holds
# the program's options.
# usage: man_pages.sh PAGE...
set -euo pipefail
[ -n "$(command -v man)" ] || {
  echo "man_pages: man is not installed (package man-db)"
  exit 77
}
warnings=()
[[ $(man --help 2>&1) == *--warnings* ]] && warnings=(--warnings)

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
status=0
for page in "$@"; do
  if ! MANWIDTH=80 man -l "${warnings[@]}" "$page" >"$dir/text" 2>"$dir/errors"; then
    echo "man_pages: man -l $page failed" >&2
    status=1
  fi
  if [ -s "$dir/errors" ]; then
    echo "man_pages: $page:" >&2
    cat "$dir/errors" >&2
    status=1
  fi
  for word in NAME SYNOPSIS --help --version; do
    grep -qF -- "$word" "$dir/text" || {
      echo "man_pages: $page does not show '$word'" >&2
      status=1
    }
  done
done
exit "$status"
