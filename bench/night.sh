#!/usr/bin/env bash
# The nightly process, measured on an Xvfb display of its own:
#  1. a start outside the blocking hours against a bare Qt start-and-quit, as a ratio of medians
#     measured in the same run;
#  2. the time from launch until the screen is covered;
#  3. CPU and resident memory of a blocked, idle night (default 600 s; first argument overrides).
#   bench/night.sh [seconds] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build}
exe=$PWD/$build/Nocten.app/Contents/MacOS/Nocten
bench=$PWD/$build/bench
work=$(mktemp -d)
cleanup() {
  [ -n "${night:-}" ] && kill "$night" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work
mkdir -p "$work/home/Applications" "$work/home/Library/Preferences"
cp -r "$build/Nocten.app" "$work/home/Applications/"
app=$work/home/Applications/Nocten.app/Contents/MacOS/Nocten
export HOME=$work/home
hour=$((10#$(date +%H)))
defaults() {  # start end
  cat >"$HOME/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>blockStartHour</key><integer>$1</integer>
<key>blockEndHour</key><integer>$2</integer>
</dict></plist>
PLIST
}

echo "1. nightly start outside the blocking hours vs. a bare Qt start-and-quit"
defaults $(((hour + 2) % 24)) $(((hour + 3) % 24))
outside=$("$bench/process_bench" 40 "$app" --scheduled)
bare=$("$bench/process_bench" 40 "$bench/bare_start")
echo "   nightly: $outside"
echo "   bare Qt: $bare"
awk -v a="$outside" -v b="$bare" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "   ratio of medians: %.2f\n", x[4] / y[4] }'

echo "2. launch until the screen is covered"
defaults "$hour" $(((hour + 2) % 24))
"$bench/cover_probe" 10 10,10 1270,10 640,790 1270,790 -- "$app" --scheduled 2>&1 | grep runs | sed "s/^/   /"

echo "3. a blocked, idle night for $seconds s"
"$app" --scheduled >/dev/null &
night=$!
sleep 5
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$night/stat"; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$night/status"; }
start_cpu=$(cpu)
start_rss=$(rss)
max_rss=$start_rss
for _ in $(seq $((seconds / 10))); do
  sleep 10
  now=$(rss)
  [ "$now" -gt "$max_rss" ] && max_rss=$now
done
end_cpu=$(cpu)
end_rss=$(rss)
awk -v c=$((end_cpu - start_cpu)) -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "   CPU: %.3f %% of one core\n", 100 * c / t / s }'
echo "   RSS: start $((start_rss / 1024)) MiB, end $((end_rss / 1024)) MiB, peak $((max_rss / 1024)) MiB"
