#!/usr/bin/env bash
# Typing right after a record command, with real keys and clicks on a private Xvfb display,
# without a window manager and under one (Openbox, which puts the focus on the page tabs at
# start): Ctrl+N or F2 pressed as the first thing after start-up, then a nick typed, puts
# the nick over the field's text; "+" clicked, then a number typed, puts the number into
# the field that "+" opened. Ctrl+S applies, and the book on disk holds what was typed.
#   typing_after_command_test.sh PROGRAM
set -euo pipefail
# xwininfo and xdotool meet the Cyrillic caption and text as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8

program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$tmp/run.log" ] && cat "$tmp/run.log" >&2
  exit 1
}
for tool in Xvfb xwininfo xprop xdotool openbox; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done

# Nothing the test starts meets the user's session bus or writes into the user's home.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
export XDG_DATA_HOME=$tmp/home/.local/share XDG_STATE_HOME=$tmp/home/.local/state
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
wm=
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; private_xvfb_cleanup' EXIT

start_private_xvfb || fail "no private X display"
mkdir "$tmp/program"
cp "$program" "$tmp/program/phonebook"

declaration='<?xml version="1.0" encoding="UTF-8"?>'
one_record='<user><groupname>G</groupname><nick>a</nick><family>F</family></user>'

# The book as one line, the blanks between elements left out.
book_line() {
  tr -d '\n' <"$tmp/book.xml" | sed 's/>[[:space:]]*</></g'
}

# Starts the program on a book holding $1 and waits until its window is shown and, under
# the window manager, active: keys sent before that reach no window.
start_program() {
  printf '%s\n<parent>%s</parent>\n' "$declaration" "$1" >"$tmp/book.xml"
  printf '[SETTING]\nedFilepath=%s\n' "$tmp/book.xml" >"$tmp/program/config.ini"
  (cd "$tmp" && exec "$tmp/program/phonebook" >"$tmp/run.log" 2>&1) &
  app=$!
  id=
  for _ in $(seq 1 600); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Телефонная Книга"/ {print $1; exit}' || true)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      if [ -z "$wm" ]; then break; fi
      active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}' || true)
      [ -n "$active" ] && [ $((active)) = $((id)) ] && break
    fi
    kill -0 "$app" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window captioned Телефонная Книга"
  # Without a window manager the keys go to the window under the pointer (here over the
  # status bar).
  xdotool mousemove --window "$id" 300 368
  # The event loop takes the first keys once the window has been drawn.
  sleep 0.5
}

stop_program() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=
}

# What the user does, one step an argument: "type:TEXT", "click:X,Y" (in the window's
# client area) or a key as xdotool names it. The text keeps to the letters of the display's
# keymap: xdotool types any other letter by remapping a key just before pressing it, and a
# client that reads the new map late loses that letter.
hands() {
  for step in "$@"; do
    case "$step" in
      type:*) xdotool type --delay 40 "${step#type:}" ;;
      click:*)
        local xy=${step#click:}
        xdotool mousemove --window "$id" "${xy%,*}" "${xy#*,}" click 1
        ;;
      *) xdotool key "$step" ;;
    esac
    sleep 0.2
  done
}

# Waits up to 30 seconds for the book to read $2; says what it holds otherwise, and the
# test goes on to the next case.
failed=0
expect_book() {
  local want="$declaration<parent>$2</parent>"
  for _ in $(seq 1 300); do
    [ "$(book_line)" = "$want" ] && return
    sleep 0.1
  done
  echo "FAIL: $1: the book holds $(book_line), not $want" >&2
  failed=1
}

# "+" of the phone list: the book page lies 4, 22 into the page control, the phone group
# 184, 144 into the page and the button 5, 36 into the group, 22 pixels square.
plus=click:204,213

check_typing() {
  local where=$1
  start_program ''
  hands ctrl+n type:Test1 ctrl+s
  expect_book "$where, Ctrl+N" '<user><groupname/><nick>Test1</nick><family/><name/><lastname/><sex>Не указан</sex><birthday/><icq/><adress/><emails/><phonenumbers/></user>'
  stop_program

  start_program "$one_record"
  hands F2 type:Test1 "$plus" type:555 "$plus" ctrl+s
  expect_book "$where, F2 and +" '<user><groupname>G</groupname><nick>Test1</nick><family>F</family><name/><lastname/><sex/><birthday/><icq/><adress/><emails/><phonenumbers><phone0>555</phone0><disc0/></phonenumbers></user>'
  stop_program
}

check_typing "without a window manager"

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || fail "openbox ended: $(cat "$tmp/openbox.log")"
  sleep 0.1
done
check_typing "under Openbox"
[ "$failed" = 0 ] || exit 1
echo "typing after a command checks passed"
