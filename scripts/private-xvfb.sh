# Sourced by the scripts that run the real program on an X display of their own.
# After sourcing: $tmp is a fresh temporary folder; at exit it is removed, and the Xvfb
# server and the program (its pid in $app, when the script sets it) are stopped.
# start_private_xvfb starts Xvfb on a display number of its own choosing, so parallel runs
# never meet, and exports DISPLAY; it fails when the server does not come up.
# What runs here has no session bus (a script that wants one starts its own with
# dbus-run-session): without an address, libdbus would start one for the display through
# dbus-launch, where dbus-x11 is installed, and leave its files in ~/.dbus.
export DBUS_SESSION_BUS_ADDRESS=disabled:
tmp=$(mktemp -d)
xvfb=
app=
private_xvfb_cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap private_xvfb_cleanup EXIT

start_private_xvfb() {
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  if [ ! -s "$tmp/display" ]; then
    echo "Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$tmp/display")"
  unset QT_QPA_PLATFORM QT_SCALE_FACTOR
}
