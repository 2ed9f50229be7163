# Used by run.sh: makes sure the configured UPS port leads somewhere.
# shellcheck shell=bash

# The machine root as the program finds it.
mg_machine_root() {
  if [ -n "${MAINSGUARD_ROOT:-}" ]; then
    echo "$MAINSGUARD_ROOT"
  elif [ "$(id -u)" -eq 0 ]; then
    echo /var/lib/mainsguard
  else
    echo "${XDG_STATE_HOME:-$HOME/.local/state}/mainsguard"
  fi
}

# The stored port ("COM1".."COM9"), COM1 when none is stored or it cannot be read.
mg_configured_port() {
  local db="$1/registry.sqlite" port=""
  local sql="SELECT CAST(data AS TEXT) FROM reg_values WHERE hive=2147483650 AND name=CAST('cmbcomports' AS BLOB) LIMIT 1;"
  if [ -f "$db" ] && command -v sqlite3 >/dev/null; then
    port="$(sqlite3 -readonly "$db" "$sql" 2>/dev/null | tr -d '\0' || true)"
  fi
  [[ "$port" =~ ^COM[1-9]$ ]] || port=COM1
  echo "$port"
}

# Links the port to $MAINSGUARD_DEVICE (a device such as /dev/ttyUSB0, or a
# network serial port rfc2217://HOST:PORT), keeps a link to a real device or
# to a network serial port, or starts the simulator as a network serial
# server on loopback and links the port to it (stopped when the calling
# shell exits). The simulator's lines are driven by writing commands to the
# pipe <root>/ups-sim.cmd ("mains off", "critical on", ...); while it runs,
# MAINSGUARD_SHUTDOWN=dry-run, so a rehearsed power failure only records
# the shutdown it would request.
mg_ups_port_ready() {
  local root port link
  root="$(mg_machine_root)"
  export MAINSGUARD_ROOT="$root"
  port="$(mg_configured_port "$root")"
  link="$root/ports/$port"
  mkdir -p "$root/ports"

  if [ -n "${MAINSGUARD_DEVICE:-}" ]; then
    ln -sfn "$MAINSGUARD_DEVICE" "$link"
    echo "UPS port $port: $MAINSGUARD_DEVICE (MAINSGUARD_DEVICE)."
    return 0
  fi
  # A network serial port the user linked is kept; one the simulator left
  # behind (it was killed before it could remove it) is not.
  if [ -L "$link" ]; then
    local net
    net="$(readlink "$link")"
    if [[ "$net" == rfc2217://* ]] && [ "$net" != "$(cat "$root/ups-sim.url" 2>/dev/null)" ]; then
      echo "UPS port $port: network serial port $net."
      return 0
    fi
  fi
  # A live link to a device that is not a pseudo-terminal is a real UPS port.
  if [ -L "$link" ] && [ -c "$link" ]; then
    local target
    target="$(readlink -f "$link")"
    if [[ "$target" != /dev/pts/* ]]; then
      echo "UPS port $port: $target."
      return 0
    fi
  fi

  local log="$root/ups-sim.log" cmd="$root/ups-sim.cmd" out
  out="$(mktemp)"
  [ -p "$cmd" ] || { rm -f "$cmd"; mkfifo "$cmd"; }
  # Read-write, so the simulator never waits for a writer nor sees the
  # input end when one "echo" has finished.
  "$MG_BUILD/sim/mainsguard-ups-sim" --root "$root" --port "$port" --log "$log" \
    --listen 127.0.0.1:0 <>"$cmd" >"$out" &
  MG_SIM_PID=$!
  # shellcheck disable=SC2064  # the values are meant to be fixed now
  trap "kill $MG_SIM_PID 2>/dev/null; wait $MG_SIM_PID 2>/dev/null; rm -f '$out' '$root/ups-sim.url'" EXIT
  local i device=""
  for i in $(seq 50); do
    device="$(head -n1 "$out" 2>/dev/null || true)"
    [ -n "$device" ] && break
    kill -0 "$MG_SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$device" ]; then
    echo "UPS port $port: no device, and the UPS simulator did not start (see $log)." >&2
    return 0
  fi
  echo "$device" >"$root/ups-sim.url"
  export MAINSGUARD_SHUTDOWN=dry-run
  echo "UPS port $port: no UPS configured there, so the UPS simulator runs on it ($device)."
  echo "  Its command log: $log. To use a real UPS: MAINSGUARD_DEVICE=/dev/ttyUSB0 ./run.sh"
  echo "  Rehearse a power failure: echo 'mains off' > $cmd   (then 'critical on',"
  echo "  'critical off', 'mains on'). Shutdowns are only recorded in"
  echo "  $root/shutdown-requests.log (MAINSGUARD_SHUTDOWN=dry-run)."
}
