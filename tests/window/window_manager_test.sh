#!/usr/bin/env bash
# The program's window as an X11 window manager sees it, on a private Xvfb display: the
# hints ask for a frame without resize handles, offer moving, minimising, maximising and
# closing (and resizing, without which window managers take maximising away), and the size
# hints leave room to maximise.
#   window_manager_test.sh PROGRAM
set -euo pipefail
# awk and xwininfo meet the Cyrillic caption as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8

program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/private-xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh --test installs it)"
done

start_private_xvfb || fail "no private X display"

# A copy of the program alone in a folder, with a book to open, so no report holds it up.
mkdir "$tmp/program"
cp "$program" "$tmp/program/phonebook"
printf '<?xml version="1.0" encoding="WINDOWS-1251"?>\n<parent/>\n' >"$tmp/book.xml"
printf '[SETTING]\nedFilepath=%s\n' "$tmp/book.xml" >"$tmp/program/config.ini"
(cd "$tmp" && exec "$tmp/program/phonebook" >"$tmp/run.log" 2>&1) &
app=$!

id=
for _ in $(seq 1 300); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Телефонная Книга"/ {print $1; exit}')
  [ -n "$id" ] && break
  kill -0 "$app" 2>/dev/null || { cat "$tmp/run.log" >&2; fail "the program ended"; }
  sleep 0.1
done
[ -n "$id" ] || fail "no window captioned Телефонная Книга"

# The window exists before it is shown, with the toolkit's own hints; the program puts its
# hints over them as the window is shown, so the window is looked at once it is mapped.
for _ in $(seq 1 100); do
  xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && break
  sleep 0.05
done
hints=$(xprop -id "$id" _MOTIF_WM_HINTS)
read -r flags functions decorations _ < <(sed 's/.*= //; s/,/ /g' <<<"$hints")
echo "$hints"
(( flags & 1 )) || fail "no functions in the hints"
(( flags & 2 )) || fail "no decorations in the hints"
(( functions & 0x02 )) || fail "resizing is not offered, so window managers refuse to maximise"
(( functions & 0x10 )) || fail "maximising is not offered"
(( functions & 0x04 )) || fail "moving is not offered"
(( functions & 0x20 )) || fail "closing is not offered"
(( decorations & 0x04 )) && fail "resize handles are asked for"
(( decorations & 0x40 )) || fail "no maximise button"

sizes=$(xprop -id "$id" WM_NORMAL_HINTS)
echo "$sizes"
grep -q 'minimum size: 368 by 378' <<<"$sizes" || fail "the designed size is not the minimum"
grep -q 'maximum size' <<<"$sizes" && fail "a maximum size rules out maximising"
echo "window manager checks passed"
