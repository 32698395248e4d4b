#!/usr/bin/env bash
# The nightly lock against i3lock, on one Xvfb display and in the same run: the time from launch until
# the keyboard is taken and until every screen is covered (medians of each). Targets: keyboard within
# 1.5 times i3lock's, covered within 2 times.
#   bench/lockers.sh [runs] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
build=${2:-build}
if ! command -v i3lock >/dev/null; then
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends i3lock >/dev/null
fi
build=$(cd "$build" && pwd)
bench=$build/bench
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work HOME=$work/home
mkdir -p "$HOME/Applications" "$HOME/Library/Preferences"
cp -r "$build/Nocten.app" "$HOME/Applications/"
hour=$((10#$(date +%H)))
cat >"$HOME/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>blockStartHour</key><integer>$hour</integer>
<key>blockEndHour</key><integer>$(((hour + 2) % 24))</integer>
</dict></plist>
PLIST

points=(10,10 1270,10 640,790 1270,790)
"$bench/cover_probe" "$runs" "${points[@]}" -- i3lock -n -c 000000 >"$work/i3lock" || true
"$bench/cover_probe" "$runs" "${points[@]}" -- "$HOME/Applications/Nocten.app/Contents/MacOS/Nocten" --scheduled \
  >"$work/nocten" || true
i3=$(cat "$work/i3lock")
nocten=$(cat "$work/nocten")
echo "i3lock:"
echo "$i3" | sed 's/^/   /'
echo "Nocten:"
echo "$nocten" | sed 's/^/   /'
median() { echo "$1" | grep "$2" | sed 's/.*median \([0-9.]*\) ms.*/\1/'; }
for what in "keyboard taken" "covered"; do
  awk -v a="$(median "$nocten" "$what")" -v b="$(median "$i3" "$what")" -v w="$what" \
    'BEGIN { printf "ratio of medians, launch to %s: %.2f\n", w, a / b }'
done
