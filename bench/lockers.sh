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
source bench/night_display.sh
cp -r "$build/Nocten.app" "$HOME/Applications/"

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
