#!/usr/bin/env bash
# What a window that raises itself over the blocker (on every restack and every 100 ms) costs during a
# night: CPU of the lock and of the X server over a stretch of the war, on an Xvfb display of its own.
#   bench/raise_war.sh [seconds] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=$(cd "${2:-build}" && pwd)
source bench/night_display.sh

"$build/tests/e2e_key_client" --raise-war --keep-focus-as-is >/dev/null &
war=$!
stop+=("$war")
"$build/Nocten.app/Contents/MacOS/Nocten" --scheduled >/dev/null 2>&1 &
night=$!
stop+=("$night")
sleep 4
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
n0=$(cpu "$night") x0=$(cpu "$xvfb") w0=$(cpu "$war")
sleep "$seconds"
n1=$(cpu "$night") x1=$(cpu "$xvfb") w1=$(cpu "$war")
report() {  # name before after
  awk -v name="$1" -v c=$(($3 - $2)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%-16s %5.1f %% of one core\n", name ":", 100 * c / t / s }'
}
report "lock" "$n0" "$n1"
report "X server" "$x0" "$x1"
report "raising client" "$w0" "$w1"
