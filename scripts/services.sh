# Starts and stops the services the tests need: a private D-Bus session bus and PulseAudio with null sinks.
# Usage: source scripts/services.sh; svc_start; ...; svc_stop
# Every service is stopped by the process id recorded at its start.

_svc_wait() { # _svc_wait SECONDS CMD... : poll until CMD succeeds
  local end=$(( $(date +%s) + $1 )); shift
  until "$@" >/dev/null 2>&1; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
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
  for f in keep2 keep1 pulse dbus; do
    [ -f "$D/$f.pid" ] || continue
    p=$(cat "$D/$f.pid")
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
    for i in $(seq 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    rm -f "$D/$f.pid"
  done
  rm -rf "$D"
  QV_SVC_DIR=""
}
