# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The sysroot machinery of the cross builds: sourced, not run. Needs
# apt_mirror from scripts/lib/chroot.sh.
#
#   sysroot_setup NAME ARCH SUITE CACHE PACKAGE...
#       a sysroot in CACHE/sysroot holding PACKAGE... of ARCH from SUITE and
#       everything they depend on, unpacked with dpkg-deb -x. Nothing is
#       installed: apt works on a state of its own in CACHE/apt (its own
#       sources, lists and an empty list of installed packages, for ARCH
#       alone), so this machine's packages and architectures stay as they are.
#       Made once and reused while the architecture, suite, mirror and package
#       list stay the same (a stamp records them).
#
# Messages start with NAME. Sets sysroot and cache.

# apt on the state in $apt_dir, reading nothing from standard input.
sysroot_apt() {
  APT_CONFIG="$apt_dir/apt.conf" DEBIAN_FRONTEND=noninteractive apt-get -q "$@" </dev/null
}

# Every absolute symbolic link in the sysroot made relative, so that it points
# into the sysroot (a library's .so link to /lib/..., say) wherever the
# sysroot is.
sysroot_relink() {
  local link target
  while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
  done < <(find "$sysroot" -type l -lname '/*' -print0)
}

sysroot_setup() {  # name, architecture, suite, cache, package...
  local name="$1" arch="$2" suite="$3" mirror want stamp keyring="" deb closure
  cache="$4"
  shift 4
  sysroot="$cache/sysroot"
  apt_dir="$cache/apt"
  stamp="$sysroot/.qelp-sysroot-complete"

  mirror="$(apt_mirror)" || { echo "$name: no Debian mirror in the apt sources" >&2; exit 1; }
  want="$(printf '%s\n' "$arch $suite $mirror" "$@")"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi

  echo "$name: making the $arch sysroot from $suite at $mirror"
  rm -rf "${sysroot:?}" "${apt_dir:?}" "${cache:?}/debs"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/apt.conf.d" \
    "$apt_dir/preferences.d" "$cache/debs" "$sysroot"
  : >"$apt_dir/status"
  [ -f /usr/share/keyrings/debian-archive-keyring.gpg ] &&
    keyring=" signed-by=/usr/share/keyrings/debian-archive-keyring.gpg"
  echo "deb [arch=$arch$keyring] $mirror $suite main" >"$apt_dir/sources.list"
  cat >"$apt_dir/apt.conf" <<EOF
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
Acquire::Languages "none";
Dir::State "$apt_dir";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir";
Dir::Cache::archives "$apt_dir/archives";
Dir::Etc::sourcelist "$apt_dir/sources.list";
Dir::Etc::sourceparts "-";
Dir::Etc::parts "$apt_dir/apt.conf.d";
Dir::Etc::preferencesparts "$apt_dir/preferences.d";
EOF
  # apt downloads as _apt where that user exists.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$cache/debs" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  fi

  sysroot_apt update >"$cache/apt.log" 2>&1 || {
    tail -n 20 "$cache/apt.log" >&2
    echo "$name: the $arch package lists of $suite cannot be read from $mirror" >&2
    exit 1
  }
  # The closure: what installing the packages on an empty $arch system would
  # install, as apt's resolver works it out, at the versions it chose.
  sysroot_apt install --simulate "$@" >"$cache/closure.log" 2>&1 || {
    tail -n 20 "$cache/closure.log" >&2
    echo "$name: apt cannot resolve the $arch packages" >&2
    exit 1
  }
  awk '$1 == "Inst" { v = $3; gsub(/[()]/, "", v); print $2 "=" v }' "$cache/closure.log" \
    >"$cache/packages.txt"
  mapfile -t closure <"$cache/packages.txt"
  (cd "$cache/debs" && sysroot_apt download "${closure[@]}") >>"$cache/apt.log" 2>&1 || {
    tail -n 20 "$cache/apt.log" >&2
    echo "$name: the $arch packages cannot be downloaded from $mirror" >&2
    exit 1
  }
  for deb in "$cache/debs"/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  sysroot_relink
  # Programs of $arch are no use on this machine; and an emulator that takes
  # its files from the sysroot would start one of them, not this machine's,
  # for a program by that name (a shell, say).
  rm -rf "${sysroot:?}/bin" "${sysroot:?}/sbin" "${sysroot:?}/usr/bin" "${sysroot:?}/usr/sbin"
  echo "$name: sysroot of $(wc -l <"$cache/packages.txt") packages," \
    "$(du -sm "$cache/debs" | cut -f1) MB downloaded, ready at $SECONDS s"
  rm -rf "$cache/debs"
  printf '%s\n' "$want" >"$stamp"
}
