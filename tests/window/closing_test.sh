#!/usr/bin/env bash
# The real program closed as a window manager's close button closes it, on a private Xvfb
# display: the process ends soon after the window, with lastrecord and lastgroup written
# to config.ini; and when that write fails, its error box is shown before the process
# ends, which it then does normally.
#   closing_test.sh PROGRAM CLOSE_WINDOW
set -euo pipefail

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

# A copy of the program alone in a folder, on a book of a few hundred records.
mkdir "$tmp/program"
cp "$program" "$tmp/program/phonebook"
book_text() {
  printf '<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent>\n'
  for i in $(seq 1 300); do
    printf '<user><groupname>g%d</groupname><nick>n%d</nick><family/><name/><lastname/>' $((i % 7)) "$i"
    printf '<sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n'
  done
  printf '</parent>\n'
}
book_text >"$tmp/book.xml"

# The id of the top-level window captioned $1 once it is shown (waiting up to $2 seconds,
# 60 by default, while the program runs), or nothing: a loaded machine may take long.
shown_window() {
  local id
  for _ in $(seq 1 $((${2:-60} * 20))); do
    # xwininfo prints the captions in the locale's encoding, so it is asked for UTF-8.
    id=$(LC_ALL=C.UTF-8 xwininfo -root -children 2>/dev/null | awk -v t="\"$1\"" 'index($0, t) && !/1x1\+/ {print $1; exit}')
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
    kill -0 "$app" 2>/dev/null || return 0
    sleep 0.05
  done
}

# Waits up to $1 seconds for the program to end; sets $status to its exit status, or to
# "running" while it runs.
ended() {
  status=running
  for _ in $(seq 0 $(($1 * 20))); do
    if ! kill -0 "$app" 2>/dev/null; then
      status=0
      wait "$app" || status=$?
      app=
      return
    fi
    [ "$1" = 0 ] && return
    sleep 0.05
  done
}

# Asks the window captioned $1 to close until the program ends (up to 60 s): a window that
# has only just appeared may miss the first request, as it may miss a click.
close_until_ended() {
  for _ in $(seq 1 60); do
    "$closer" "$1" || true
    ended 1
    [ "$status" = running ] || return 0
  done
}

start_program() {
  printf '[SETTING]\nedFilepath=%s\nlastgroup=g3\n' "$tmp/book.xml" >"$tmp/program/config.ini"
  (cd "$tmp" && exec "$tmp/program/phonebook" >"$tmp/run.log" 2>&1) &
  app=$!
  [ -n "$(shown_window 'Телефонная Книга')" ] || fail "no window captioned Телефонная Книга"
}

# The ordinary close: config.ini remembers the record and the group shown.
start_program
close_until_ended 'Телефонная Книга'
[ "$status" = 0 ] || fail "the program ended with $status after its window was closed"
grep -q '^lastrecord=n3$' "$tmp/program/config.ini" || fail "lastrecord not written: $(cat "$tmp/program/config.ini")"
grep -q '^lastgroup=g3$' "$tmp/program/config.ini" || fail "lastgroup not written"
cmp -s "$tmp/book.xml" <(book_text) || fail "closing changed the book"

# config.ini cannot be written at the close (a folder has taken its place): the error box
# comes first, and once it is dismissed the program ends as usual.
start_program
rm "$tmp/program/config.ini"
mkdir "$tmp/program/config.ini"
box=
for _ in $(seq 1 60); do
  "$closer" 'Телефонная Книга' || true
  box=$(shown_window phonebook 1)
  [ -n "$box" ] && break
  kill -0 "$app" 2>/dev/null || break
done
[ -n "$box" ] || fail "no error box before the program ended"
ended 0
[ "$status" = running ] || fail "the program ended ($status) while its error box was shown"
close_until_ended phonebook
[ "$status" = 0 ] || fail "the program ended with $status after the error box"
echo "closing checks passed"
