#!/usr/bin/env bash
# The windowed app's start, measured on an Xvfb display of its own: from launch until the settings
# window is on screen, against a bare Qt Quick window of the same size and place (with no text, and
# with one line of text), as ratios of medians measured in the same run, the three started in turn.
# A session bus, as a desktop session has, keeps Qt from starting one of its own for its
# accessibility bridge.
#   bench/windowed.sh [runs] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
build=${2:-build}
bench=$PWD/$build/bench
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -s "$work/bus.pid" ] && kill "$(cat "$work/bus.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work/run
mkdir -p "$work/home/Applications" "$work/home/Library/Preferences" "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=4 --print-pid=5 4>"$work/bus" 5>"$work/bus.pid"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$build/Nocten.app" "$work/home/Applications/"
app=$work/home/Applications/Nocten.app/Contents/MacOS/Nocten
export HOME=$work/home
# Onboarding done (which also stores the clock format) and the blocking hours far from now, so that
# the window shows its plain state.
hour=$((10#$(date +%H)))
cat >"$HOME/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>use24HourClock</key><false/>
<key>blockStartHour</key><integer>$(((hour + 2) % 24))</integer>
<key>blockEndHour</key><integer>$(((hour + 3) % 24))</integer>
</dict></plist>
PLIST

# The window lies at (410, 46): its background, the header's mark (white) and the status switch (green).
points="415,51=0a0a0b 434,100=ffffff 800,202=30d158"
echo "windowed start until the settings window is on screen vs. a bare Qt Quick window"
# shellcheck disable=SC2086
results=$("$bench/paint_probe" "$runs" $points -- "$app" -- "$bench/bare_quick" -- "$bench/bare_quick" --text)
windowed=$(sed -n 1p <<<"$results")
bare=$(sed -n 2p <<<"$results")
text=$(sed -n 3p <<<"$results")
echo "   windowed:                 $windowed"
echo "   bare Qt Quick:            $bare"
echo "   bare Qt Quick with text:  $text"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.2f", x[4] / y[4] }'; }
echo "   ratio of medians: $(ratio "$windowed" "$bare") (with text: $(ratio "$windowed" "$text"))"
