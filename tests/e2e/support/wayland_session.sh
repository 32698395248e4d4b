#!/bin/sh
# A Wayland compositor with Xwayland for one end-to-end test, inside the private mount namespace
# that the caller opened (unshare -m): its own /tmp/.X11-unix, so that its X display number collides
# with nothing, and its own runtime folder.
#   wayland_session.sh sway|weston WORKDIR
# sway refuses to run as root and its Xwayland admits only a user it finds by name: it runs as a user
# that exists only in this namespace (uid and gid 4242, in bind-mounted copies of passwd and group).
# Once the compositor answers, WORKDIR/session holds the session's variables (one NAME=value a line)
# and "ready" is printed; the compositor runs until standard input closes.
set -eu
compositor=$1
work=$2
runtime=$work/run
# A machine on which no X server ran yet has no such folder; X servers make it so.
mkdir -p -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

as_user=""
if [ "$compositor" = sway ]; then
  cp /etc/passwd "$work/passwd"
  cp /etc/group "$work/group"
  echo "nocten-test:x:4242:4242:Nocten test:$work:/bin/sh" >>"$work/passwd"
  echo "nocten-test:x:4242:" >>"$work/group"
  mount --bind "$work/passwd" /etc/passwd
  mount --bind "$work/group" /etc/group
  as_user="setpriv --reuid=4242 --regid=4242 --clear-groups"
fi
mkdir -p "$runtime"
chmod 700 "$runtime"
[ -z "$as_user" ] || chown 4242:4242 "$work" "$runtime"

# The compositor dies with this script, whatever ends it.
case "$compositor" in
  sway)
    printf 'output HEADLESS-1 resolution 1280x800\n' >"$work/sway.config"
    env -i PATH=/usr/bin:/bin HOME="$work" USER=nocten-test XDG_RUNTIME_DIR="$runtime" \
      WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
      $as_user --pdeathsig KILL sway -c "$work/sway.config" >"$work/compositor.log" 2>&1 &
    socket=wayland-1
    ;;
  weston)
    env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$runtime" \
      setpriv --pdeathsig KILL weston --backend=headless-backend.so --xwayland --use-pixman \
      --socket=wayland-1 >"$work/compositor.log" 2>&1 &
    socket=wayland-1
    ;;
  *)
    echo "unknown compositor $compositor" >&2
    exit 2
    ;;
esac
compositor_pid=$!

# Both compositors bind the X socket up front and start Xwayland at the first X client.
tries=0
up() {
  [ -S "$runtime/$socket" ] && [ -n "$(ls /tmp/.X11-unix)" ] || return 1
  [ "$compositor" != sway ] || ls "$runtime"/sway-ipc.*.sock >/dev/null 2>&1
}
while ! up; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ] || ! kill -0 $compositor_pid 2>/dev/null; then
    echo "the compositor did not come up:" >&2
    tail -n 20 "$work/compositor.log" >&2
    exit 1
  fi
  sleep 0.05
done
x=$(ls /tmp/.X11-unix | head -n 1)
{
  echo "WAYLAND_DISPLAY=$socket"
  echo "DISPLAY=:${x#X}"
  echo "XDG_RUNTIME_DIR=$runtime"
  if [ "$compositor" = sway ]; then echo "SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock)"; fi
} >"$work/session"
echo ready

cat >/dev/null || true
kill $compositor_pid 2>/dev/null || true
wait $compositor_pid 2>/dev/null || true
