# Shared by scripts/run and bench/glass_to_glass/run (sourced, bash): a paired receiver and sender session
# on this machine, each on a private X server, and one measured stretch of streaming with the test scene.
# Expects $root (the checkout) and $bin (the build folder whose programs run).

qv_pids=()
qv_cleanup() { for pid in "${qv_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }

# qv_pair RUN_DIR: both sides' identities under RUN_DIR, each one's public key in the other's trust list (as a
# PIN pairing would leave them). Exports XDG_DATA_HOME and XDG_CONFIG_HOME; sets receiver_dir.
qv_pair() {
  local run=$1
  export XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config
  local sender_dir="$XDG_DATA_HOME/Quorvastine"
  receiver_dir="$XDG_DATA_HOME/Quorvastine Receiver"
  mkdir -p "$sender_dir" "$receiver_dir"
  chmod 700 "$run" "$XDG_DATA_HOME" "$sender_dir" "$receiver_dir"
  local sender_public receiver_public
  sender_public=$(qv_provision "$sender_dir/sender_identity.key")
  receiver_public=$(qv_provision "$receiver_dir/receiver_identity.key")
  qv_trust "$sender_dir/trusted_receivers.txt" "$receiver_public"
  qv_trust "$receiver_dir/trusted_peers.txt" "$sender_public"
}

# hex of a new X25519 private key / of the public key of a private key given in hex
qv_new_private_key() { openssl genpkey -algorithm X25519 -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'; }
qv_public_key_of() {
  python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex("302e020100300506032b656e04220420" + sys.argv[1]))' "$1" \
    | openssl pkey -inform DER -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
}
qv_provision() { # qv_provision KEYFILE: creates the identity once, prints its public key
  local file=$1
  if [ ! -s "$file" ]; then (umask 077; qv_new_private_key >"$file"; echo >>"$file"); fi
  qv_public_key_of "$(head -c 64 "$file")"
}
qv_trust() { # qv_trust LIST KEY
  touch "$1"; chmod 600 "$1"
  grep -qx "$2" "$1" || { { cat "$1"; echo "$2"; } | sort -u >"$1.new"; mv "$1.new" "$1"; chmod 600 "$1"; }
}

# qv_start_xvfb SIZE FILE: a private X server (it picks its own display number); its name in $xvfb_display.
qv_start_xvfb() {
  rm -f "$2"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$2" 2>/dev/null &
  qv_pids+=($!)
  for _ in $(seq 100); do [ -s "$2" ] && break; sleep 0.1; done
  xvfb_display=":$(head -1 "$2")"
}

# qv_start_receiver DISPLAY OUT: the receiver windowed on DISPLAY, any free port; sets receiver_pid and port.
qv_start_receiver() {
  DISPLAY=$1 SDL_VIDEODRIVER=x11 "$bin/receiver/app/quorvastine-receiver" --windowed --port 0 --sec-dir "$receiver_dir" \
    >"$2.out" 2>"$2.err" &
  receiver_pid=$!
  qv_pids+=($receiver_pid)
  port=
  for _ in $(seq 300); do
    port=$(sed -n 's/.*listening on TCP port \([0-9]*\).*/\1/p' "$2.out" | head -1)
    [ -n "$port" ] && return 0
    kill -0 $receiver_pid 2>/dev/null || break
    sleep 0.1
  done
  echo "the receiver did not start listening:" >&2
  cat "$2.err" >&2
  return 1
}

# qv_start_sender DISPLAY JSONL DRIVER_OPTIONS...: a session capturing DISPLAY until stopped; sets driver_pid.
qv_start_sender() {
  local display=$1 jsonl=$2
  shift 2
  DISPLAY=$display "$bin/tests/tools/qv-session-driver/qv-session-driver" --host 127.0.0.1 --port "$port" \
    --local-ip 127.0.0.1 "$@" >"$jsonl" 2>"${jsonl%.jsonl}.err" &
  driver_pid=$!
  qv_pids+=($driver_pid)
  for _ in $(seq 300); do grep -q '"0x12"' "$jsonl" && return 0; sleep 0.1; done
  echo "the sender session sent no picture:" >&2
  tail -5 "${jsonl%.jsonl}.err" >&2
  return 1
}

qv_cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# qv_measure SENDER_DISPLAY RECEIVER_DISPLAY SECONDS JSONL RECEIVER_LOG SCENE_OPTIONS...: moves the scene for
# SECONDS while its probe times changes until the receiver's window shows them; prints one JSON object with
# frames sent and shown per second (video frames the sender sent and pictures the receiver presented, each
# counted over the same SECONDS), latency, bytes per second and CPU per side.
qv_measure() {
  local sender=$1 receiver=$2 seconds=$3 jsonl=$4 log=$5
  shift 5
  local sender_ticks receiver_ticks started ended scene log_from
  log_from=$(stat -c %s "$log")
  sender_ticks=$(qv_cpu_ticks $driver_pid) receiver_ticks=$(qv_cpu_ticks $receiver_pid) started=$(date +%s.%N)
  scene=$("$bin/tests/tools/qv-scene/qv-scene" --sender "$sender" --receiver "$receiver" --seconds "$seconds" --probe "$@")
  ended=$(date +%s.%N)
  sender_ticks=$(($(qv_cpu_ticks $driver_pid) - sender_ticks)) receiver_ticks=$(($(qv_cpu_ticks $receiver_pid) - receiver_ticks))
  python3 - "$jsonl" "$log" "$started" "$ended" "$sender_ticks" "$receiver_ticks" "$(getconf CLK_TCK)" "$scene" \
    "$log_from" <<'EOF'
import json, re, sys
lines, log, started, ended, sticks, rticks, hz, scene, log_from = sys.argv[1:]
elapsed, hz = float(ended) - float(started), float(hz)
events = []
for line in open(lines):
    try:
        events.append(json.loads(line))
    except ValueError:
        pass
# The scene started right after the session ack; count what was sent while it ran.
first = next((e["t"] for e in events if e.get("event") == "sent" and e.get("type") == "0x12"), 0)
video, total = 0, 0
for event in events:
    if event.get("event") == "sent" and first <= event["t"] <= first + elapsed:
        total += event.get("bytes", 0)
        video += event.get("type") in ("0x21", "0x22", "0x24")
# The receiver reports the pictures it presented once a second (silent in a second without any); those
# written while the scene ran cover the same time as the frames counted above.
with open(log, "rb") as receiver_log:
    receiver_log.seek(int(log_from))
    presented = sum(int(m) for m in re.findall(rb"\[main\] (\d+) fps", receiver_log.read()))
probe = json.loads(scene)
sent = video / elapsed
print(json.dumps({
    "sent_fps": round(sent, 1), "shown_fps": round(presented / elapsed, 1),
    "median_ms": probe["median_ms"], "p95_ms": probe["p95_ms"], "missed": probe["missed"],
    "samples": probe["samples"], "bytes_per_s": round(total / elapsed),
    "sender_cpu": round(int(sticks) / hz / elapsed, 3), "receiver_cpu": round(int(rticks) / hz / elapsed, 3),
    "sender_ms_per_frame": round(1000 * int(sticks) / hz / max(video, 1), 2),
    "receiver_ms_per_frame": round(1000 * int(rticks) / hz / max(video, 1), 2),
    "screenshot": probe["screenshot"]}))
EOF
}
