#!/usr/bin/env bash
# Starts veltrane-sim in the background for the demo and the screenshot tour.
# Sourced; veltrane_start_simulator BUILD ADDRESS TAGS sets sim_pid, stops the
# simulator when the calling script exits, and waits until it listens (or
# fails with its output when it cannot start).
veltrane_start_simulator() {
  local build=$1 address=$2 tags=$3
  sim_log="$(mktemp)"
  "$build/sim/veltrane-sim" --bind "$address" --tags "$tags" --seed 7 > "$sim_log" 2>&1 &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true; rm -f "$sim_log"' EXIT
  local _
  for _ in $(seq 100); do
    grep -q 'listening' "$sim_log" && return 0
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      cat "$sim_log" >&2
      echo "the simulator did not start (is port 5084 of $address in use?)" >&2
      exit 1
    fi
    sleep 0.1
  done
}
