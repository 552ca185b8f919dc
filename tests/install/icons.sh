#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed icon sizes: each a PNG of its folder's size; with KEPT, the
# very copies kept in the source tree (the build had no renderer to use).
# usage: icons.sh PREFIX APP_ID [KEPT]   (KEPT: data/icons/hicolor)
set -euo pipefail
prefix="$1" id="$2" kept="${3:-}"
status=0
for size in 16 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  # The signature, then the IHDR chunk's width and height, big-endian.
  signature="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  dims="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //;s/ $//')"
  expected="0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))"
  if [ "$signature" != 89504e470d0a1a0a ]; then
    echo "icons: $png is not a PNG" >&2
    status=1
  elif [ "$dims" != "$expected" ]; then
    echo "icons: $png is not ${size}x$size (IHDR: $dims)" >&2
    status=1
  fi
  if [ -n "$kept" ] && ! cmp -s "$png" "$kept/${size}x$size/apps/$id.png"; then
    echo "icons: $png is not the copy kept in the source tree" >&2
    status=1
  fi
done
exit "$status"
