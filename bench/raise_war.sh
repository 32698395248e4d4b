#!/usr/bin/env bash
# What a window that raises itself over the blocker (on every restack and every 100 ms) costs during a
# night: CPU of the lock and of the X server over a stretch of the war, on an Xvfb display of its own.
#   bench/raise_war.sh [seconds] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=$(cd "${2:-build}" && pwd)
work=$(mktemp -d)
cleanup() {
  for pid in ${night:-} ${war:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work HOME=$work/home
mkdir -p "$HOME/Library/Preferences"
hour=$((10#$(date +%H)))
cat >"$HOME/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>blockStartHour</key><integer>$hour</integer>
<key>blockEndHour</key><integer>$(((hour + 2) % 24))</integer>
</dict></plist>
PLIST

"$build/tests/e2e_key_client" --raise-war --keep-focus-as-is >/dev/null &
war=$!
"$build/Nocten.app/Contents/MacOS/Nocten" --scheduled >/dev/null 2>&1 &
night=$!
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
