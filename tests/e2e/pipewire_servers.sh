# Sourced by the end-to-end scripts: PipeWire's own servers, started as
# Debian ships them, for one test, with a null sink "qelp_test".
#
#   start_pipewire WORK CHANNELS   servers under WORK, a sink of CHANNELS
#   stop_pipewire
#
# What works headless, as root, with no D-Bus session (none may exist on a
# build machine, and the caller's must not be used):
# - DBUS_SESSION_BUS_ADDRESS is unset, and XDG_RUNTIME_DIR, HOME and
#   XDG_CONFIG_HOME point into WORK: the sockets (pipewire-0, pulse/native)
#   and the configuration are the test's own.
# - pipewire and pipewire-pulse find no bus for their portal and RTKit
#   modules; they log that and go on (as root, real-time priority needs no
#   RTKit).
# - wireplumber 0.4 ends at once without a bus unless the ALSA device
#   reservation, the Flatpak portal and the Bluetooth monitor (logind) are
#   off; a Lua fragment under XDG_CONFIG_HOME/wireplumber turns them off
#   (named to run after the 50- settings and before 90-enable-all). It
#   is the session manager: it makes the null sink the default one and links
#   the streams of pipewire-pulse to it.
# - The sink is made through pipewire-pulse (module-null-sink); its playback
#   ports are physical ones for JACK clients, as a sound card's are.
# - JACK clients run under pw-jack, which puts PipeWire's libjack first; a
#   client asks for its period with PIPEWIRE_QUANTUM.
pipewire_pids=()

start_pipewire() {
  local work=$1 channels=$2
  unset DBUS_SESSION_BUS_ADDRESS
  export XDG_RUNTIME_DIR=$work/runtime HOME=$work XDG_CONFIG_HOME=$work/config
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
  cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-qelp-headless.lua" <<'LUA'
alsa_monitor.properties["alsa.reserve"] = false
default_access.properties["enable-flatpak-portal"] = false
LUA
  printf 'bluez_monitor.enabled = false\n' \
    >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-qelp-headless.lua"

  pipewire </dev/null >"$work/pipewire.log" 2>&1 &
  pipewire_pids+=($!)
  pipewire_wait 'pw-cli info 0' || return 1
  wireplumber </dev/null >"$work/wireplumber.log" 2>&1 &
  pipewire_pids+=($!)
  pipewire-pulse </dev/null >"$work/pipewire-pulse.log" 2>&1 &
  pipewire_pids+=($!)
  pipewire_wait 'pactl info' || return 1
  pactl load-module module-null-sink sink_name=qelp_test format=float32le rate=48000 \
    channels="$channels" >/dev/null
  pactl set-default-sink qelp_test
  # WirePlumber has taken the sink once it is the default of the session.
  pipewire_wait '[ "$(pactl get-default-sink)" = qelp_test ]' || return 1
  # And it still runs: without a bus it would have ended by now.
  kill -0 "${pipewire_pids[1]}" 2>/dev/null || {
    cat "$work/wireplumber.log" >&2
    return 1
  }
}

stop_pipewire() {
  local pid
  for pid in "${pipewire_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pipewire_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pipewire_pids=()
}

# Waits up to ten seconds for the shell command to succeed.
pipewire_wait() {
  local deadline=$((SECONDS + 10))
  until eval "$1" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then
      echo "timed out waiting for: $1" >&2
      return 1
    fi
    sleep 0.02
  done
}
