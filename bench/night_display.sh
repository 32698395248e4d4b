# Sourced by the benchmarks that run a night: an Xvfb display of their own (white root, so that what is
# left uncovered shows), a fresh home whose user defaults block from this hour on, and a cleanup on exit
# that stops the display and whatever the script lists in $stop.
#   work   the temporary folder; DISPLAY, HOME and XDG_RUNTIME_DIR point into it
work=$(mktemp -d)
stop=()
cleanup() {
  for pid in "${stop[@]}" ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -wr -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR=$work HOME=$work/home
mkdir -p "$HOME/Applications" "$HOME/Library/Preferences"
hour=$((10#$(date +%H)))
cat >"$HOME/Library/Preferences/one.tavirel.nocten.mac.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>onboardingComplete</key><true/>
<key>blockStartHour</key><integer>$hour</integer>
<key>blockEndHour</key><integer>$(((hour + 2) % 24))</integer>
</dict></plist>
PLIST
