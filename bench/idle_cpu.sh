#!/usr/bin/env bash
# Processor time the real game uses while it waits on its title screen,
# as a share of one core, under a private X server.
#   bench/idle_cpu.sh [build/bin/toeizan] [seconds]
set -euo pipefail
game=${1:-build/bin/toeizan}
seconds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)

exec "$here/../tests/run-in-xvfb" bash -c '
  game=$1 seconds=$2
  "$game" & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  sleep 1
  ticks() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
  hz=$(getconf CLK_TCK)
  a=$(ticks); sleep "$seconds"; b=$(ticks)
  awk -v a="$a" -v b="$b" -v hz="$hz" -v s="$seconds" \
    "BEGIN { printf \"idle on the title screen: %.2f%% of one core over %d s\n\", 100 * (b - a) / hz / s, s }"
' _ "$game" "$seconds"
