#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The documents a Debian package must carry, as installed: the copyright file
# in the machine-readable format, naming qelp's licence with its full text,
# and the changelog for this version; the changelog and the manual pages
# compressed as lintian asks (gzip at its best, no name or time in the
# header, so that a rebuild gives the same bytes).
# usage: debian_docs.sh PREFIX VERSION [MANUAL_PAGE.gz...]
set -euo pipefail
prefix="$1" version="$2"
shift 2
docs="$prefix/share/doc/qelp"
status=0
fail() {
  echo "debian_docs: $*" >&2
  status=1
}

copyright="$docs/copyright"
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright does not start with the machine-readable format's Format line"
grep -qx "Files: \*" "$copyright" || fail "copyright has no paragraph for every file"
grep -qx "License: Expat" "$copyright" || fail "copyright does not name the Expat (MIT) licence"
# The licence's full text, as in LICENSE, stands in its own paragraph.
grep -qF " Permission is hereby granted, free of charge, to any person obtaining a copy" \
  "$copyright" || fail "copyright lacks the licence's text"
# Every paragraph's fields are Name: value or continuation lines.
bad="$(grep -nvE '^([A-Z][A-Za-z-]*: .*| .+|)$' "$copyright" || true)"
[ -z "$bad" ] || fail "copyright has lines outside the format: $bad"

# gzip's header: method 8 (deflate), no flags (no name), time 0, extra flag
# 2 (maximum compression).
gzipped_as_debian_wants() {  # file
  local header
  gzip -t "$1" 2>/dev/null || {
    fail "$1 is not a whole gzip file"
    return
  }
  header="$(od -An -tu1 -N9 "$1" | tr -s ' ' | sed 's/^ //;s/ $//')"
  [ "$header" = "31 139 8 0 0 0 0 0 2" ] ||
    fail "$1: gzip header '$header', not that of gzip -9n"
}

changelog="$docs/changelog.gz"
gzipped_as_debian_wants "$changelog"
if command -v dpkg-parsechangelog >/dev/null; then
  dir="$(mktemp -d)"
  trap 'rm -rf "$dir"' EXIT
  zcat "$changelog" >"$dir/changelog"
  # Strict: a warning about the format is a fault here too.
  if got="$(dpkg-parsechangelog -l "$dir/changelog" -S Version 2>"$dir/errors")" &&
    [ ! -s "$dir/errors" ]; then
    [ "$got" = "$version" ] || fail "changelog.gz is for version '$got', not $version"
  else
    fail "dpkg-parsechangelog cannot read changelog.gz: $(cat "$dir/errors")"
  fi
  [ -n "$(dpkg-parsechangelog -l "$dir/changelog" -S Maintainer 2>/dev/null)" ] ||
    fail "changelog.gz's entry has no signature"
else
  first="$(zcat "$changelog" | head -n 1)"
  [[ $first == "qelp ($version) "* ]] || fail "changelog.gz starts '$first', not with $version"
fi

for page in "$@"; do
  gzipped_as_debian_wants "$page"
done
exit "$status"
