# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The chroot machinery the Debian checks share: sourced, not run.
#
#   chroot_setup NAME SUITE CACHE   root check; a chroot of SUITE in CACHE/root,
#                                   bootstrapped once and reused (a stamp marks
#                                   a bootstrap that finished)
#   chroot_mount                    /proc, /sys, /dev and resolv.conf, undone by
#                                   a trap on the way out, on failure too
#   in_chroot COMMAND...            runs there with a clean environment, plus
#                                   the NAME=VALUE words of chroot_env, and
#                                   nothing on standard input
#
# Messages start with NAME. Sets dir (the chroot) and cache.

# shellcheck disable=SC2034  # read by in_chroot, set by the scripts
chroot_env=()

# The first archive in the apt sources (either format) that serves a release
# itself: the security, updates and backports suites are not full archives.
apt_mirror() {
  local files=() f
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 1
  awk '
    function has_release(list,   w, n, k) {
      n = split(list, w, " ")
      for (k = 1; k <= n; k++) if (w[k] !~ /-/) return 1
      return 0
    }
    function stanza_end() {
      if (!found && deb > 0 && uris != "" && has_release(suites)) {
        split(uris, u, " "); print u[1]; found = 1
      }
      uris = ""; suites = ""; deb = 0
    }
    FNR == 1 { stanza_end() }
    found { exit }
    FILENAME ~ /[.]sources$/ {
      if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
      key = tolower($1)
      if (key == "types:" && $0 ~ /[ \t]deb([ \t]|$)/) deb = 1
      if (key == "enabled:" && tolower($2) == "no") deb = -1
      if (key == "uris:") { $1 = ""; uris = $0 }
      if (key == "suites:") { $1 = ""; suites = $0 }
      next
    }
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if (has_release($(i + 1))) { print $i; found = 1; exit }
    }
    END { stanza_end() }
  ' "${files[@]}" | head -n 1 | grep .
}

# Every mount under the chroot, deepest first.
chroot_mounts() {
  awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

unmount_all() {
  local m
  for m in $(chroot_mounts); do
    umount -R "$m" 2>/dev/null || umount -l "$m" || true
  done
}

chroot_setup() {  # name, suite, cache
  local name="$1" suite="$2" mirror stamp
  cache="$3"
  dir="$cache/root"
  stamp="$dir/.qelp-bootstrap-complete"

  if [ "$(id -u)" -ne 0 ]; then
    echo "$name: needs root (debootstrap, chroot, mount)" >&2
    exit 1
  fi

  # A run killed before its trap leaves its mounts behind; never delete or
  # bootstrap over a chroot that still has the host's /dev mounted in it.
  unmount_all
  if [ -n "$(chroot_mounts)" ]; then
    echo "$name: cannot unmount $(chroot_mounts | tr '\n' ' ')" >&2
    exit 1
  fi

  if [ ! -f "$stamp" ]; then
    command -v debootstrap >/dev/null || {
      DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
    }
    mirror="$(apt_mirror)" || { echo "$name: no Debian mirror in the apt sources" >&2; exit 1; }
    echo "$name: bootstrapping $suite from $mirror"
    rm -rf "$dir"
    mkdir -p "$cache"
    debootstrap --variant=minbase "$suite" "$dir" "$mirror" </dev/null >"$cache/debootstrap.log" 2>&1 || {
      tail -n 20 "$cache/debootstrap.log" >&2
      exit 1
    }
    touch "$stamp"
    echo "$name: bootstrap took $SECONDS s"
  fi
}

chroot_mount() {
  trap unmount_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mount -t proc proc "$dir/proc"
  mount -t sysfs sysfs "$dir/sys"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  # A /dev/shm of its own: JACK keeps its server registry and its metadata
  # database there, and the host's (made by another libjack and libdb) would
  # be shared with the chroot's ("BDB1539 Build signature doesn't match
  # environment" on standard error, servers counted against one registry).
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$dir/dev/shm"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

in_chroot() {
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "${chroot_env[@]}" "$@" </dev/null
}
