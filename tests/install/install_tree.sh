#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and checks that every file a desktop
# expects is there, and that the installed qelp-batch runs from there.
# usage: install_tree.sh BUILD_DIR PREFIX VERSION FILE...   (FILEs relative to PREFIX)
set -euo pipefail
build="$1" prefix="$2" version="$3"
shift 3

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  exit 1
}

status=0
for f in "$@"; do
  if [ ! -s "$prefix/$f" ]; then
    echo "install_tree: $f is missing or empty" >&2
    status=1
  elif [[ $f == bin/* && ! -x "$prefix/$f" ]]; then
    echo "install_tree: $f is not executable" >&2
    status=1
  fi
done

# Nothing beyond the list: a stray file (a test, a library) would be shipped too.
while IFS= read -r f; do
  [[ " $* " == *" $f "* ]] || {
    echo "install_tree: $f is installed but not expected" >&2
    status=1
  }
done < <(cd "$prefix" && find . -type f -printf '%P\n')

# QELP_EMULATOR: in a cross build, the words that run its programs here, one
# a line.
emulator=()
[ -z "${QELP_EMULATOR:-}" ] || mapfile -t emulator <<<"$QELP_EMULATOR"
reply="$("${emulator[@]}" "$prefix/bin/qelp-batch" --version)"
if [ "$reply" != "qelp-batch $version" ]; then
  echo "install_tree: the installed qelp-batch --version says '$reply'" >&2
  status=1
fi
exit "$status"
