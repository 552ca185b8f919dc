#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed desktop entry and metainfo pass their validators without a
# word, and say what the desktop needs to offer qelp for the files Import
# reads: WAV, FLAC, Ogg (Vorbis, Opus, FLAC), MP3, AIFF, AIFF-C and CAF.
# usage: desktop_files.sh PREFIX APP_ID VERSION
set -euo pipefail
prefix="$1" id="$2" version="$3"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
status=0
fail() {
  echo "desktop_files: $*" >&2
  status=1
}

for tool in desktop-file-validate appstreamcli; do
  [ -n "$(command -v "$tool")" ] || {
    echo "desktop_files: $tool is not installed (scripts/install-deps packaging)"
    exit 77
  }
done

out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate says: $out"

out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate failed: $out"
# An info or a warning is printed even when validation succeeds; only the
# pedantic hints are let through.
grep -E '^[EWI]: ' <<<"$out" && fail "appstreamcli validate says: $out"

for line in "Exec=qelp %f" "Icon=$id" "Categories=AudioVideo;Audio;AudioVideoEditing;"; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
mime="$(grep -E '^MimeType=' "$desktop" || true)"
for type in audio/x-wav audio/flac audio/ogg audio/x-vorbis+ogg audio/x-opus+ogg audio/mpeg \
  audio/x-aiff audio/x-aifc audio/x-caf; do
  [[ ";${mime#MimeType=}" == *";$type;"* ]] || fail "the desktop entry's MimeType lacks $type"
done
for line in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "<binary>qelp</binary>" "<binary>qelp-batch</binary>"; do
  grep -qF "$line" "$metainfo" || fail "the metainfo lacks '$line'"
done
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
  fail "the metainfo has no release entry for $version"
exit "$status"
