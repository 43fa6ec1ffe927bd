#!/usr/bin/env bash
# The real program told its X display on the command line (-display), with DISPLAY unset, on
# a private Xvfb display: Qt takes the option, the window opens there, and closing it ends
# the program normally.
#   display_option_test.sh PROGRAM CLOSE_WINDOW
set -euo pipefail
# xwininfo prints the Cyrillic caption as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8

program=$1
closer=$2
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$tmp/run.log" ] && cat "$tmp/run.log" >&2
  exit 1
}
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done
[ -x "$closer" ] || fail "$closer is not built"
start_private_xvfb || fail "no private X display"

mkdir "$tmp/program"
cp "$program" "$tmp/program/phonebook"
printf '<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent/>\n' >"$tmp/book.xml"
printf '[SETTING]\nedFilepath=%s\n' "$tmp/book.xml" >"$tmp/program/config.ini"
(cd "$tmp" && exec env -u DISPLAY DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$tmp/program/phonebook" -display "$DISPLAY" >"$tmp/run.log" 2>&1) &
app=$!

# Up to 60 s for the window, on a loaded machine.
shown=
for _ in $(seq 1 1200); do
  if xwininfo -root -children 2>/dev/null | grep -v '1x1+' | grep -q '"Телефонная Книга"'; then
    shown=yes
    break
  fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
[ -n "$shown" ] || fail "no window captioned Телефонная Книга on $DISPLAY"

# Asked to close until it ends (a window just shown may miss the first request).
status=running
for _ in $(seq 1 60); do
  "$closer" 'Телефонная Книга' || true
  for _ in $(seq 1 20); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.05
  done
  if ! kill -0 "$app" 2>/dev/null; then
    status=0
    wait "$app" || status=$?
    app=
    break
  fi
done
[ "$status" = 0 ] || fail "the program ended with $status after its window was closed"
echo "the window opened on the display given by -display"
