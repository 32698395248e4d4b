#!/usr/bin/env bash
# Start-up cost of the processes that run most often: the Accessibility probe, and a bare Qt
# start-and-quit as the floor of any start that has nothing to do. Uses its own Xvfb display.
#   bench/startup.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-30}
bench=$build/bench/process_bench
home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
# Installed as a user would: a copy outside an Applications folder does not run a night.
mkdir -p "$home/Applications"
cp -r "$build/Nocten.app" "$home/Applications/"
exe=$home/Applications/Nocten.app/Contents/MacOS/Nocten

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null)
read -r display <&3
xvfb=$(pgrep -n Xvfb)
export DISPLAY=:$display HOME=$home XDG_RUNTIME_DIR=$home

echo "Nocten --check-ax (display $DISPLAY):"
"$bench" "$runs" "$exe" --check-ax
echo "Nocten --check-ax (no display):"
env -u DISPLAY "$bench" "$runs" "$exe" --check-ax
# The application itself, started and quitting from its first decision: a nightly run outside the
# blocking hours.
hour=$((10#$(date +%H)))
mkdir -p "$home/Library/Preferences"
cat >"$home/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>blockStartHour</key><integer>$(((hour + 2) % 24))</integer>
<key>blockEndHour</key><integer>$(((hour + 3) % 24))</integer>
</dict></plist>
PLIST
echo "Nocten start-and-quit (a nightly run outside the blocking hours):"
"$bench" "$runs" "$exe" --scheduled
echo "bare QGuiApplication start-and-quit:"
"$bench" "$runs" "$build/bench/bare_start"
