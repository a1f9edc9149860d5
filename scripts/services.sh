# Starts and stops the services the tests need: a private D-Bus session bus, avahi-daemon answering on loopback
# only (with a system bus when none runs), and PulseAudio with null sinks.
# Usage: source scripts/services.sh; svc_start; ...; svc_stop
# Every service is stopped by the process id recorded at its start; a system bus or avahi-daemon that was already
# running is used as it is and left alone.

_svc_wait() { # _svc_wait SECONDS CMD... : poll until CMD succeeds
  local end=$(( $(date +%s) + $1 )); shift
  until "$@" >/dev/null 2>&1; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}

_svc_system_bus_answers() {
  dbus-send --system --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId
}

# Avahi's only interface is the system bus.
_svc_start_avahi() {
  local D=$QV_SVC_DIR root=0
  [ "$(id -u)" -eq 0 ] && root=1
  if ! _svc_system_bus_answers >/dev/null 2>&1; then
    [ $root -eq 1 ] || { echo "services: no system bus runs, and starting one needs root"; return 1; }
    mkdir -p /run/dbus
    rm -f /run/dbus/pid /run/dbus/system_bus_socket   # left behind by a bus that was killed
    dbus-daemon --system --fork --print-pid=3 3>"$D/sysbus.pid" || { echo "services: system bus did not start"; return 1; }
    _svc_wait 10 _svc_system_bus_answers || { echo "services: system bus does not answer"; return 1; }
  fi
  avahi-daemon --check 2>/dev/null && return 0
  [ $root -eq 1 ] || { echo "services: no avahi-daemon runs, and starting one needs root"; return 1; }
  # Loopback only: nothing the tests publish leaves the machine.
  cat >"$D/avahi.conf" <<'CONF'
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
  mkdir -p /run/avahi-daemon
  avahi-daemon -f "$D/avahi.conf" --no-drop-root --no-chroot --no-rlimits >"$D/avahi.log" 2>&1 &
  echo $! >"$D/avahi.pid"
  _svc_wait 10 grep -q 'Server startup complete' "$D/avahi.log" ||
    { echo "services: avahi-daemon did not start"; cat "$D/avahi.log"; return 1; }
}

svc_start() {
  QV_SVC_DIR=$(mktemp -d /tmp/qvsvc.XXXXXX)   # short: Unix socket paths are limited to 108 bytes
  export QV_SVC_DIR
  local D=$QV_SVC_DIR
  mkdir -p "$D/xdg" "$D/home"; chmod 700 "$D/xdg"

  dbus-daemon --session --fork --address="unix:path=$D/session_bus" \
    --print-pid=3 3>"$D/dbus.pid" || return 1
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$D/session_bus"
  _svc_wait 10 test -S "$D/session_bus" || { echo "services: session bus did not start"; return 1; }

  _svc_start_avahi || return 1

  if command -v pulseaudio >/dev/null; then
    cat >"$D/qv.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=qv_sink rate=48000 channels=2 sink_properties=device.description=QvSink
load-module module-null-sink sink_name=qv_mic_sink rate=48000 channels=2 sink_properties=device.description=QvMicFeed
load-module module-remap-source source_name=qv_mic master=qv_mic_sink.monitor rate=48000 channels=2 source_properties=device.description=QvVirtualMic
set-default-sink qv_sink
set-default-source qv_mic
PA
    HOME=$D/home XDG_RUNTIME_DIR=$D/xdg pulseaudio -n -F "$D/qv.pa" --daemonize=no --exit-idle-time=-1 \
      --log-target=file:"$D/pulse.log" >/dev/null 2>&1 &
    echo $! >"$D/pulse.pid"
    export PULSE_SERVER=unix:$D/xdg/pulse/native
    _svc_wait 10 pactl info || { echo "services: PulseAudio did not start"; cat "$D/pulse.log"; return 1; }
    # A low-latency reader on each null sink, else a new stream can stall up to 2 s.
    parec -d qv_sink.monitor --latency-msec=10 --raw >/dev/null 2>&1 & echo $! >"$D/keep1.pid"
    parec -d qv_mic --latency-msec=10 --raw >/dev/null 2>&1 & echo $! >"$D/keep2.pid"
    sleep 2.1   # let the null sinks' initial render-ahead run out
  fi
  export QV_SERVICES_RUNNING=1
}

svc_stop() {
  local D=${QV_SVC_DIR:-} p f i
  [ -n "$D" ] && [ -d "$D" ] || return 0
  for f in keep2 keep1 pulse avahi sysbus dbus; do
    [ -f "$D/$f.pid" ] || continue
    p=$(cat "$D/$f.pid")
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
    for i in $(seq 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    # dbus-daemon leaves its pid file and socket behind; the next system bus refuses to start over the pid file.
    if [ "$f" = sysbus ] && [ "$(cat /run/dbus/pid 2>/dev/null)" = "$p" ]; then
      rm -f /run/dbus/pid /run/dbus/system_bus_socket
    fi
    rm -f "$D/$f.pid"
  done
  rm -rf "$D"
  QV_SVC_DIR=""
}
