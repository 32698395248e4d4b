#!/usr/bin/env bash
# The onboarding, measured on an Xvfb display of its own:
#  1. frames drawn over beat transitions with the windowed app's backend (OpenGL on Mesa's software
#     rasteriser), as dropped frames against 60 Hz;
#  2. resident memory of the windowed app with the onboarding open, once its first beat has staged
#     everything, on that backend and on the software renderer for comparison.
#   bench/onboarding.sh [cycles] [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-5}
build=${2:-build}
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work

echo "1. beat transitions ($((2 * cycles)) of 0.85 s)"
"$build/bench/onboarding_frames" "$cycles" | sed "s/^/   /"

echo "2. the windowed app with the onboarding open"
for backend in "" software; do
  home=$work/home-${backend:-default}
  mkdir -p "$home/Applications"
  cp -r "$build/Nocten.app" "$home/Applications/"
  HOME=$home QT_QUICK_BACKEND=$backend "$home/Applications/Nocten.app/Contents/MacOS/Nocten" >/dev/null 2>&1 &
  app=$!
  sleep 8
  rss=$(awk '/VmRSS/ { print $2 }' "/proc/$app/status")
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$app/status")
  echo "   ${backend:-OpenGL}: RSS $((rss / 1024)) MiB, peak $((peak / 1024)) MiB"
  kill "$app"
  wait "$app" 2>/dev/null || true
  app=
done
