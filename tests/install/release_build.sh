#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build scripts/run makes (Release, without the tests and the
# benchmarks), made here in a folder of its own with no SVG renderer, so
# that the icon's sizes are the copies kept in the source tree; then installed
# into a fresh prefix and checked as install_tree.sh checks the test build.
# usage: release_build.sh SOURCE BUILD PREFIX VERSION APP_ID FILE... -- CMAKE_ARG...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$1" build="$2" prefix="$3" version="$4" id="$5"
shift 5
files=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  files+=("$1")
  shift
done
shift
# shellcheck source=scripts/lib/release-build.sh
. "$src/scripts/lib/release-build.sh"

mkdir -p "$build"
release_build "$src" "$build" "${QELP_JOBS:-$(nproc)}" -DQELP_RENDER_ICONS=OFF "$@" \
  >"$build.log" 2>&1 || {
  grep -B 5 -A 20 -m 5 'error' "$build.log" >&2 || tail -n 40 "$build.log" >&2
  exit 1
}
# Warning-free, as every build is.
if grep -n 'warning:' "$build.log" >&2; then
  echo "release_build: the Release build warns" >&2
  exit 1
fi
# The sizes were copied, not rendered: the rules name no renderer.
if grep -rlE 'rsvg-convert|convert -background' "$build/data" --include=build.make \
  --include='*.ninja' >&2; then
  echo "release_build: the icon's sizes are rendered although QELP_RENDER_ICONS is OFF" >&2
  exit 1
fi
"$here/install_tree.sh" "$build" "$prefix" "$version" "${files[@]}"
if [[ " ${files[*]} " == *" bin/qelp "* ]]; then
  "$here/icons.sh" "$prefix" "$id" "$src/data/icons/hicolor"
fi
